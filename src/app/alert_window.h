// The alert window "allerta": failures the user must know about are shown in this small window
// of the program's own instead of a system message box. It is created once, hidden, owned by the
// main window; each alert fills and shows it without waiting for the user.
#pragma once

#include <QWidget>

#include <string>

class QLabel;
class QPushButton;

namespace tolvaro {

// Alert styles. Every alert the program raises is an error; the others exist for completeness.
inline constexpr int kAlertError = 0;
inline constexpr int kAlertInformation = 1;
inline constexpr int kAlertAbout = 2;

class AlertWindow : public QWidget {
public:
    explicit AlertWindow(QWidget* owner);

    // Fills and shows the window; an empty message shows nothing.
    void ShowAlert(const std::string& title, const std::string& message, int style);

    // The user closed the window or pressed its button: it only hides.
    void allerta_Close();
    void cmdallerta_Click();

    QLabel* imgallerta() const { return imgallerta_; }
    QLabel* labelallerta() const { return labelallerta_; }
    QPushButton* cmdallerta() const { return cmdallerta_; }
    // The resource name of the picture shown now.
    const std::string& pictureName() const { return pictureName_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* imgallerta_;
    QLabel* labelallerta_;
    QPushButton* cmdallerta_;
    std::string pictureName_;
};

// Creates the program's alert window, owned by `owner` (the main window). Called once at start-up
// after the main window's controls exist.
AlertWindow* CreateAlertWindow(QWidget* owner);

// The alert window of the program, or nullptr before CreateAlertWindow.
AlertWindow* allerta();

// Shows an alert in the program's alert window; does nothing before the window exists.
void ShowAlert(const std::string& title, const std::string& message, int style);

}  // namespace tolvaro
