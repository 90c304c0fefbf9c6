// The curve preview.
#include "GuiFixture.h"

#include "app/TImage.h"
#include "curves/Axisctrl.h"
#include "curves/Drawman.h"

namespace {

constexpr QRgb Navy = 0xff000080;
constexpr QRgb Red = 0xffff0000;
constexpr QRgb White = 0xffffffff;

} // namespace

TEST(DrawCurve, StartCurveOverTheCrossOnNavy) {
    const QImage picture = Drawn(AxisCtrl(1));
    ASSERT_EQ(picture.size(), QSize(89, 89));
    struct Pixel {
        int X, Y;
        QRgb Colour;
    };
    for (const Pixel& p : {Pixel{10, 10, Navy}, Pixel{80, 70, Navy}, Pixel{5, 44, Red}, Pixel{80, 44, Red},
                           Pixel{44, 5, Red}, Pixel{44, 80, Red}, Pixel{0, 88, White}, Pixel{88, 0, White}}) {
        EXPECT_EQ(picture.pixel(p.X, p.Y), p.Colour) << p.X << "," << p.Y;
    }
}

TEST(DrawCurve, DeadZoneLiesFlatOnTheCentreRow) {
    AxisCtrl axis(1);
    axis.SetDigital(20, 0);
    const QImage picture = Drawn(axis);
    // Entries 128..147 are 128, drawn on row 44 from column 44 to 51.
    EXPECT_EQ(picture.pixel(48, 44), White);
    EXPECT_EQ(picture.pixel(80, 0), White);
    EXPECT_EQ(picture.pixel(80, 44), Red);
}

TEST(DrawCurve, DrawingAgainGivesTheSamePicture) {
    TImage image;
    image.resize(89, 89);
    AxisCtrl axis(1);
    DrawCurve(image, axis);
    const QImage first = image.Picture();
    axis.SetSquare(100, 30);
    DrawCurve(image, axis);
    EXPECT_FALSE(image.Picture() == first);
    axis.SetLinear(0, 0);
    DrawCurve(image, axis);
    EXPECT_TRUE(image.Picture() == first);
}
