#include "app/alert_window.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "app/resources.h"
#include "app/window_style.h"
#include "support/lang_text.h"

namespace tolvaro {
namespace {

// The client area: the button's bottom plus the margin the picture keeps at the top.
constexpr QSize kAlertSize{430, 182};
constexpr QRect kPictureRect{8, 8, 48, 48};
constexpr QRect kLabelRect{60, 8, 352, 138};
constexpr QRect kButtonRect{175, 150, 80, 24};
constexpr int kLabelFontSize = 10;
const QColor kErrorText{0xFF, 0xFF, 0xFF};
const QColor kAboutText{0xAA, 0xAA, 0xAA};
const QColor kInformationText{0x00, 0xFF, 0x00};
// "dd/mm/yy hh:nn": day, month, two-digit year, 24-hour clock.
const QString kTimeStampFormat = QStringLiteral("dd/MM/yy hh:mm");

QPointer<AlertWindow> theAlertWindow;

}  // namespace

AlertWindow::AlertWindow(QWidget* owner)
    : QWidget(owner, Qt::Dialog),
      imgallerta_(new QLabel(this)),
      labelallerta_(new QLabel(this)),
      cmdallerta_(new QPushButton(this)) {
    setObjectName(QStringLiteral("allerta"));
    setWindowTitle(Text(LangText[401]));
    setFixedSize(kAlertSize);
    move(0, 0);
    ApplyWindowColours(*this);

    imgallerta_->setObjectName(QStringLiteral("imgallerta"));
    imgallerta_->setGeometry(kPictureRect);
    imgallerta_->setScaledContents(true);

    labelallerta_->setObjectName(QStringLiteral("labelallerta"));
    labelallerta_->setGeometry(kLabelRect);
    labelallerta_->setTextFormat(Qt::PlainText);
    labelallerta_->setWordWrap(true);
    labelallerta_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = labelallerta_->font();
    font.setPointSize(kLabelFontSize);
    labelallerta_->setFont(font);
    SetTextColour(*labelallerta_, kErrorText);

    cmdallerta_->setObjectName(QStringLiteral("cmdallerta"));
    cmdallerta_->setGeometry(kButtonRect);
    cmdallerta_->setText(Text(LangText[2]));
    connect(cmdallerta_, &QPushButton::clicked, this, [this] { cmdallerta_Click(); });
}

void AlertWindow::ShowAlert(const std::string& title, const std::string& message, int style) {
    if (message.empty()) {
        return;
    }
    // Errors while filling are ignored: the alert may be incomplete, but it never takes the
    // caller down with it.
    try {
        std::string caption = title;
        QColor colour = kInformationText;
        std::string_view picture = res::kCheck;
        if (style == kAlertError) {
            picture = res::kError;
            colour = kErrorText;
            caption = LangText[401] + " " + title;
        } else if (style == kAlertAbout) {
            picture = res::kAbout;
            colour = kAboutText;
        }
        pictureName_ = std::string(picture);
        imgallerta_->setPixmap(ResourcePicture(picture, kPictureRect.size()));
        SetTextColour(*labelallerta_, colour);
        setWindowTitle(Text(caption));
        const QString stamp = QDateTime::currentDateTime().toString(kTimeStampFormat);
        labelallerta_->setText(stamp + QStringLiteral("\n\n") + Text(message));

        QWidget* owner = parentWidget();
        const bool ownerMinimised = owner != nullptr && owner->isMinimized();
        setWindowState(ownerMinimised ? Qt::WindowMinimized : Qt::WindowNoState);
        if (owner != nullptr) {
            const QRect main = owner->frameGeometry();
            // Before the window manager has framed this window once, its frame is taken to be
            // as wide as the main window's.
            int outerWidth = frameGeometry().width();
            if (outerWidth == width()) {
                outerWidth += main.width() - owner->width();
            }
            const int left = main.x() + main.width() / 2 - outerWidth / 2;
            move(left, pos().y());
        }
        setVisible(true);
    } catch (const std::exception&) {
    }
}

void AlertWindow::allerta_Close() { hide(); }

void AlertWindow::cmdallerta_Click() { allerta_Close(); }

void AlertWindow::closeEvent(QCloseEvent* event) {
    // The window lives as long as the program; closing it only hides it until the next alert.
    event->ignore();
    allerta_Close();
}

AlertWindow* CreateAlertWindow(QWidget* owner) {
    theAlertWindow = new AlertWindow(owner);
    return theAlertWindow;
}

AlertWindow* allerta() { return theAlertWindow; }

void ShowAlert(const std::string& title, const std::string& message, int style) {
    if (theAlertWindow != nullptr) {
        theAlertWindow->ShowAlert(title, message, style);
    }
}

}  // namespace tolvaro
