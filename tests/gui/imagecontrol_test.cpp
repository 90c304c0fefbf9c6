// The image control's picture file: read when first painted or asked for, on
// a thread of its own from when the control is shown; whatever is set last is
// what it shows.
#include "GuiFixture.h"

#include "app/TImage.h"

#include <QColor>
#include <QImage>
#include <QPixmap>

#include <functional>
#include <ostream>
#include <string>

namespace {

QImage Rgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage Filled(QColor colour) {
    QImage image(250, 168, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// What a case does to a control showing ":/potis.png" (its reading started by
// the show), and what the control holds and paints afterwards.
struct PictureCase {
    std::string Name;
    std::function<void(TImage&)> Then;
    std::function<QImage()> Expected;
};

void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.Name;
}

class PictureFile : public GuiTest, public testing::WithParamInterface<PictureCase> {};

} // namespace

TEST_P(PictureFile, ControlHoldsAndPaintsWhatWasSetLast) {
    const PictureCase& c = GetParam();
    TImage image;
    image.resize(250, 168);
    image.SetPictureFile(QStringLiteral(":/potis.png"));
    image.show();
    c.Then(image);
    const QImage expected = Rgb(c.Expected());
    ASSERT_FALSE(expected.isNull());
    EXPECT_TRUE(Rgb(image.grab().toImage()) == expected);
    EXPECT_TRUE(Rgb(image.Picture()) == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Reading, PictureFile,
    testing::Values(
        PictureCase{"the_file_shown", [](TImage&) {}, [] { return QImage(QStringLiteral(":/potis.png")); }},
        PictureCase{"a_picture_set_while_the_file_is_read",
                    [](TImage& image) { image.SetPicture(Filled(Qt::red)); }, [] { return Filled(Qt::red); }},
        PictureCase{"another_file_set_while_the_first_is_read",
                    [](TImage& image) { image.SetPictureFile(QStringLiteral(":/dualshock.png")); },
                    [] { return QImage(QStringLiteral(":/dualshock.png")); }},
        PictureCase{"hidden_and_shown_again_while_the_file_is_read",
                    [](TImage& image) {
                        image.hide();
                        image.show();
                    },
                    [] { return QImage(QStringLiteral(":/potis.png")); }}),
    CaseName<PictureCase>);

using HiddenPicture = GuiTest;

// A control that was never shown reads its file when asked.
TEST_F(HiddenPicture, ControlReadsItsFileWhenAsked) {
    TImage image;
    image.SetPictureFile(QStringLiteral(":/dualshock.png"));
    EXPECT_TRUE(Rgb(image.Picture()) == Rgb(QImage(QStringLiteral(":/dualshock.png"))));
}
