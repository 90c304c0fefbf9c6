// The combos' texts fit their fields: every item reads whole at the combo's
// size in the windows' font.
#include "GuiFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace {

// A line edit keeps this much free inside its contents on either side of the
// text, past its text margins; the cursor after the last character takes one
// more pixel.
constexpr int LineEditInnerMargin = 2;
constexpr int CursorWidth = 1;

// The width the combo's field has for text.
int TextRoom(const QComboBox* combo) {
    const QLineEdit* edit = combo->lineEdit();
    const QMargins margins = edit->textMargins();
    return edit->contentsRect().width() - margins.left() - margins.right() - 2 * LineEditInnerMargin -
           CursorWidth;
}

// Where the text's start is drawn within the field, by the cursor placed
// before its first character and after its last: a text too wide for the
// field is scrolled when the cursor is at its end, which moves its start out
// of sight.
int ScrolledBy(QLineEdit* edit) {
    edit->setCursorPosition(0);
    edit->grab();
    const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
    edit->end(false);
    edit->grab();
    const int end = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
    return QFontMetrics(edit->font()).horizontalAdvance(edit->text()) - (end - start);
}

// Every combo of the windows.
std::vector<QComboBox*> Combos() {
    std::vector<QComboBox*> combos;
    for (const char* name : {"cmbControllerNr", "cmbController", "cmbFirmware", "cmbModX1", "cmbModY1",
                             "cmbModY2", "cmbModX2"}) {
        combos.push_back(Control<QComboBox>(name));
        EXPECT_NE(combos.back(), nullptr) << name;
    }
    return combos;
}

} // namespace

using ComboText = GuiTest;

TEST_F(ComboText, WindowsUseLiberationSans) {
    for (QComboBox* combo : Combos()) {
        EXPECT_EQ(QFontInfo(combo->lineEdit()->font()).family(), "Liberation Sans") << NameOf(combo);
    }
}

TEST_F(ComboText, EveryItemFitsTheFieldAtTheCombosSize) {
    for (QComboBox* combo : Combos()) {
        const QString name = combo->objectName();
        const QFontMetrics metrics(combo->lineEdit()->font());
        QStringList texts{combo->currentText()}; // cmbControllerNr has no items, only its text
        for (int i = 0; i < combo->count(); ++i) {
            texts << combo->itemText(i);
        }
        for (const QString& text : texts) {
            EXPECT_LE(metrics.horizontalAdvance(text), TextRoom(combo)) << Utf8(name) << ": " << Utf8(text);
            combo->setEditText(text);
            EXPECT_EQ(ScrolledBy(combo->lineEdit()), 0) << Utf8(name) << ": " << Utf8(text);
        }
    }
}

TEST_F(ComboText, FieldKeepsWithinTheFrameLeftOfTheArrow) {
    for (QComboBox* combo : Combos()) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = true;
        option.frame = true;
        const QRect arrow =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
        const QRect field = combo->lineEdit()->geometry();
        EXPECT_GE(field.left(), 2) << NameOf(combo);
        EXPECT_LT(field.right(), arrow.left()) << NameOf(combo);
        EXPECT_GE(field.top(), 2) << NameOf(combo);
        EXPECT_LE(field.bottom(), combo->height() - 3) << NameOf(combo);
    }
}

TEST_F(ComboText, DropDownListShowsEveryItemWhole) {
    for (QComboBox* combo : Combos()) {
        if (combo->count() == 0) {
            continue;
        }
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        const QFontMetrics metrics(list->font());
        for (int i = 0; i < combo->count(); ++i) {
            const QRect item = list->visualRect(list->model()->index(i, 0));
            EXPECT_LT(metrics.horizontalAdvance(combo->itemText(i)), item.width())
                << Utf8(combo->itemText(i));
            EXPECT_TRUE(list->viewport()->rect().contains(item)) << Utf8(combo->itemText(i));
        }
        combo->hidePopup();
    }
}

TEST_F(ComboText, CombosKeepTheirDesignSizes) {
    for (const char* name : {"cmbControllerNr", "cmbController"}) {
        EXPECT_EQ(Control<QComboBox>(name)->size(), QSize(121, 21)) << name;
    }
    for (const char* name : {"cmbFirmware", "cmbModX1", "cmbModY1", "cmbModY2", "cmbModX2"}) {
        EXPECT_EQ(Control<QComboBox>(name)->size(), QSize(89, 21)) << name;
    }
}
