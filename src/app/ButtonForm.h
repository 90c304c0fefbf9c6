#pragma once

#include <QWidget>

#include <array>

class ButtonCtrl;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
namespace vemo {
struct SettingsWindow;
}

// The button-mapping window. It edits ButtonMap directly: every change of a
// control takes effect in the model at once. Created hidden, shown by the
// main window's "Define", hidden by "OK" and by its frame's close button.
class TForm2 : public QWidget {
public:
    static constexpr int ButtonCount = 16;
    // StoreButtonControl's indices of the two radio groups.
    static constexpr int DirectionalButtonsGroup = 16;
    static constexpr int StickButtonsGroup = 17;

    // startupSettings is the main window the start-up load applies to.
    explicit TForm2(const vemo::SettingsWindow& startupSettings, QWidget* parent = nullptr);
    ~TForm2() override;

    // The start-up load of "default.cfg" into window, the last act of the
    // window's creation. Defined by the settings subsystem
    // (app/SettingsGlue.cpp).
    void LoadStartupSettings(const vemo::SettingsWindow& window);

    void trk1Change(QObject* Sender = nullptr);
    void trk2Change(QObject* Sender = nullptr);
    void trk3Change(QObject* Sender = nullptr);
    void trk4Change(QObject* Sender = nullptr);
    void trk5Change(QObject* Sender = nullptr);
    void trk6Change(QObject* Sender = nullptr);
    void trk7Change(QObject* Sender = nullptr);
    void trk8Change(QObject* Sender = nullptr);
    void trk9Change(QObject* Sender = nullptr);
    void trk10Change(QObject* Sender = nullptr);
    void trk11Change(QObject* Sender = nullptr);
    void trk12Change(QObject* Sender = nullptr);
    void trk13Change(QObject* Sender = nullptr);
    void trk14Change(QObject* Sender = nullptr);
    void trk15Change(QObject* Sender = nullptr);
    void trk16Change(QObject* Sender = nullptr);
    void butDB1Click(QObject* Sender = nullptr);
    void butDB2Click(QObject* Sender = nullptr);
    void butDB3Click(QObject* Sender = nullptr);
    void butSB1Click(QObject* Sender = nullptr);
    void butSB2Click(QObject* Sender = nullptr);
    void butSB3Click(QObject* Sender = nullptr);
    void butDefaultClick(QObject* Sender = nullptr);
    void butOKClick(QObject* Sender = nullptr);

    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QRadioButton* butDB1 = nullptr;
    QRadioButton* butDB2 = nullptr;
    QRadioButton* butDB3 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QRadioButton* butSB1 = nullptr;
    QRadioButton* butSB2 = nullptr;
    QRadioButton* butSB3 = nullptr;
    QPushButton* butDefault = nullptr;
    QPushButton* butOK = nullptr;

    // trk[N - 1] is the scroll bar trkN, edt[N - 1] the edit box edtN; both
    // serve button index N - 1. Label[N - 1] is LabelN.
    std::array<QScrollBar*, ButtonCount> trk{};
    std::array<QLineEdit*, ButtonCount> edt{};
    std::array<QLabel*, ButtonCount> Label{};

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void ConnectHandlers();
    void TrackChange(int number);
};

// Copies the button map into Form2's controls, after CheckMap. Showing a value
// never changes the model: the controls are set without running their handlers.
void RefreshButtonWindow(ButtonCtrl& map);

// Copies one of Form2's controls into the button map: index 0..15 the scroll
// bar of that button index, 16 the "Directional Buttons" group, 17 the "Stick
// Buttons" group; other indices do nothing.
void StoreButtonControl(ButtonCtrl& map, int index);
