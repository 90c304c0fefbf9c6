// Compiled on its own with the include folders of the core library's own
// sources: a core header, found, then VEMO_CHECK_HEADER, the header a core
// file tries to include.
#include "error/Exception.h"

#include VEMO_CHECK_HEADER
