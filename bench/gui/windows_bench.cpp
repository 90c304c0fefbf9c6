// Costs of the windows' own work on every change of a panel: drawing one
// curve preview, and one step of a panel's first bar (the bar's new position
// runs the panel's routine, which recomputes the curve and redraws the
// preview). Runs headless (QT_QPA_PLATFORM=offscreen unless set otherwise).
#include "app/Application.h"
#include "app/Drawman.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "app/Startup.h"
#include "app/TImage.h"
#include "curves/Axisctrl.h"

#include <QComboBox>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace {

// The modes by the combo's texts; a benchmark's argument picks one.
constexpr const char* Modes[] = {"LINEAR", "DIGITAL", "SQUARE", "LOG", "LOG LINEAR"};

void SetCurve(AxisCtrl& axis, int mode, int par1, int par2) {
    constexpr std::array<void (AxisCtrl::*)(int, int), 5> operations{
        &AxisCtrl::SetLinear, &AxisCtrl::SetDigital, &AxisCtrl::SetSquare, &AxisCtrl::SetLog,
        &AxisCtrl::SetLogLinear};
    (axis.*operations[static_cast<std::size_t>(mode)])(par1, par2);
}

// One 89 x 89 preview of a curve of the given mode.
void DrawCurve89(benchmark::State& state, int mode) {
    TImage image;
    image.resize(89, 89);
    AxisCtrl axis(1);
    SetCurve(axis, mode, 20, 10);
    for (auto _ : state) {
        DrawCurve(image, axis);
        benchmark::DoNotOptimize(image.Picture().constBits());
    }
}

// One step of panel X1's first bar, back and forth between two positions, in
// the given mode. With painted set the preview is painted on the window's
// surface as well, as the event loop does after the step.
void PanelStep(benchmark::State& state, int mode, bool painted) {
    TImage* const image = dynamic_cast<TImage*>(Form1->findChild<QWidget*>(QStringLiteral("imgX1")));
    Form1->findChild<QComboBox*>(QStringLiteral("cmbModX1"))->setEditText(Modes[mode]);
    Form1->findChild<QScrollBar*>(QStringLiteral("scrX1_2"))->setValue(10);
    QScrollBar* bar = Form1->findChild<QScrollBar*>(QStringLiteral("scrX1"));
    int position = 20;
    bar->setValue(position);
    for (auto _ : state) {
        position = position == 20 ? 21 : 20;
        bar->setValue(position);
        if (painted) {
            image->repaint();
        }
        benchmark::DoNotOptimize(image->Picture().constBits());
    }
    if (AxisX1->Par1 != position) {
        state.SkipWithError("the step did not reach the model");
    }
}

void RegisterAll() {
    // The four modes that compute a table; LOG LINEAR keeps the one before.
    constexpr int TableModes = 4;
    for (int mode = 0; mode < TableModes; ++mode) {
        benchmark::RegisterBenchmark(("DrawCurve/89x89/" + std::string(Modes[mode])).c_str(), DrawCurve89,
                                     mode)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const bool painted : {false, true}) {
        const std::string name = painted ? "PanelStep/scrX1+paint/" : "PanelStep/scrX1/";
        for (int mode = 0; mode < TableModes; ++mode) {
            benchmark::RegisterBenchmark((name + Modes[mode]).c_str(), PanelStep, mode, painted)
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    TVemoApplication application(argc, argv);
    vemo::CreateForms();
    Form1->show();
    TVemoApplication::processEvents();
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    vemo::DestroyForms();
    benchmark::Shutdown();
    return 0;
}
