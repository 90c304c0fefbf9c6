# zsh_complete.zsh DIR LINE: what zsh's completion of vemoctl (the _vemoctl in
# DIR) offers at the end of the command line LINE, one match a line, sorted.
# It types LINE and Tab into an interactive zsh on a pseudo-terminal and
# records every match the completion adds.
zmodload zsh/zpty || exit 1
dir=$1 line=$2 out=$(mktemp)
zpty z zsh -f -i
zpty -w z "PS1= ; fpath=($dir \$fpath); autoload -U compinit; compinit -u -d $out.dump"
zpty -w z "compadd() { local -a __hits; builtin compadd -O __hits \"\$@\"; print -rl -- \"\${__hits[@]}\" >> $out; builtin compadd \"\$@\" }"
zpty -w z "zstyle ':completion:*' list-prompt ''; zstyle ':completion:*' menu no; setopt nobeep"
zpty -w z "done-capture() { print -r -- DONE > $out.done }; zle -N done-capture; bindkey '^B' done-capture"
zpty -w z "$line"$'\t\C-B'
for i in {1..50}; do [[ -e $out.done ]] && break; sleep 0.1; done
zpty -d z
sort -u $out
rm -f $out $out.dump $out.done
