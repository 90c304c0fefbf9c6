// The pad pictures the main window embeds: PNG files, which QtGui reads
// without an image format plugin, holding exactly the pixels that their JPEG
// sources of record (assets/*.jpg, made by assets/make-pictures.sh) decode to.
#include "GuiFixture.h"

#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <ostream>
#include <string>

namespace {

struct EmbeddedPicture {
    std::string Name;
    const char* Resource; // embedded in the program (registered by the windows)
    const char* Source;   // the JPEG in assets/
};

void PrintTo(const EmbeddedPicture& picture, std::ostream* out) {
    *out << picture.Resource;
}

class Pictures : public GuiTest, public testing::WithParamInterface<EmbeddedPicture> {};

// The first pixel at which a and b (of one size) differ, as "x,y"; empty when
// none does.
std::string FirstDifference(const QImage& a, const QImage& b) {
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return {};
}

} // namespace

TEST_P(Pictures, EmbeddedPngHoldsTheJpegsDecodedPixels) {
    const EmbeddedPicture& picture = GetParam();
    QImageReader reader(QString::fromLatin1(picture.Resource));
    EXPECT_EQ(reader.format(), "png");
    const QImage embedded = reader.read();
    ASSERT_FALSE(embedded.isNull()) << Utf8(reader.errorString());
    const QImage source(QStringLiteral(VEMO_ASSETS_DIR "/") + QString::fromLatin1(picture.Source));
    ASSERT_FALSE(source.isNull()) << "cannot decode " << picture.Source;

    EXPECT_EQ(embedded.size(), QSize(250, 168));
    ASSERT_EQ(embedded.size(), source.size());
    // Opaque pictures, shown as they are: no alpha channel and no colour
    // space that drawing could apply.
    EXPECT_FALSE(embedded.hasAlphaChannel());
    EXPECT_FALSE(embedded.colorSpace().isValid());
    EXPECT_EQ(FirstDifference(embedded.convertToFormat(QImage::Format_RGB32),
                              source.convertToFormat(QImage::Format_RGB32)),
              "");
}

INSTANTIATE_TEST_SUITE_P(Pad, Pictures,
                         testing::Values(EmbeddedPicture{"dualshock", ":/dualshock.png", "dualshock.jpg"},
                                         EmbeddedPicture{"potis", ":/potis.png", "potis.jpg"}),
                         CaseName<EmbeddedPicture>);
