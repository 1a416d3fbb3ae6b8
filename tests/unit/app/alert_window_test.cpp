/*
 * Tests AlertWindow against a shown owner window. The fixture fills entries 2 and 401 of LangText,
 * so the button caption and the error title are known texts. It then creates the alert as a child
 * of the owner. The tests cover the layout of the hidden window, how a style picks the picture,
 * text colour and title, the time-stamped label, horizontal centring on the owner, empty messages,
 * closing, a minimised owner and the free ShowAlert function.
 */
#include "app/alert_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "support/lang_text.h"

namespace tolvaro {
namespace {

class AlertWindowTest : public ::testing::Test {
protected:
    // The owner gets a fixed geometry and is shown so that centring and the minimised state have a
    // real frame to follow.
    AlertWindowTest() {
        LangText[2] = "OK";
        LangText[401] = "Error";
        owner.setGeometry(100, 50, 720, 460);
        owner.show();
        alert = new AlertWindow(&owner);
    }

    std::string label() const { return alert->labelallerta()->text().toStdString(); }
    QColor textColour() const { return alert->labelallerta()->palette().color(QPalette::WindowText); }

    QWidget owner;
    // The alert is parented to `owner`, so it is destroyed with the fixture and never deleted
    // here.
    AlertWindow* alert;  // owned by `owner`
};

TEST_F(AlertWindowTest, CreatedHiddenWithItsControls) {
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Error"));
    EXPECT_EQ(alert->width(), 430);
    EXPECT_EQ(alert->imgallerta()->geometry(), QRect(8, 8, 48, 48));
    EXPECT_EQ(alert->labelallerta()->geometry(), QRect(60, 8, 352, 138));
    EXPECT_EQ(alert->cmdallerta()->geometry(), QRect(175, 150, 80, 24));
    EXPECT_EQ(alert->cmdallerta()->text(), QStringLiteral("OK"));
    EXPECT_EQ(alert->labelallerta()->font().pointSize(), 10);
}

TEST_F(AlertWindowTest, StyleChoosesPictureColourAndTitle) {
    struct Case {
        int style;
        std::string title;
        std::string caption;
        const char* picture;
        QColor colour;
    };
    // An error style puts the error word, a space and then the title in the caption, so an empty
    // title leaves "Error " with a trailing space. The unlisted style 7 gets the same look as
    // kAlertInformation: the check picture and green text.
    const Case cases[] = {
        {kAlertError, "", "Error ", ":error", QColor(255, 255, 255)},
        {kAlertError, "Tolvaro Radio", "Error Tolvaro Radio", ":error", QColor(255, 255, 255)},
        {kAlertAbout, "About", "About", ":about", QColor(0xAA, 0xAA, 0xAA)},
        {kAlertInformation, "Done", "Done", ":check", QColor(0, 255, 0)},
        {7, "Done", "Done", ":check", QColor(0, 255, 0)},
    };
    for (const Case& c : cases) {
        alert->ShowAlert(c.title, "message", c.style);
        EXPECT_EQ(alert->windowTitle().toStdString(), c.caption) << c.style;
        EXPECT_EQ(alert->pictureName(), c.picture) << c.style;
        EXPECT_FALSE(alert->imgallerta()->pixmap().isNull()) << c.style;
        EXPECT_EQ(textColour(), c.colour) << c.style;
    }
}

TEST_F(AlertWindowTest, ShowsTimeStampAndMessageCentredOnTheOwner) {
    // The expected label is a "dd/dd/dd hh:mm" stamp, a blank line and then the message with each
    // "\r\n" reduced to "\n".
    alert->ShowAlert("Station", "The list cannot be loaded.\r\nTry later.", kAlertError);
    ASSERT_TRUE(alert->isVisible());
    const QRegularExpression layout(QStringLiteral(
        "^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d\n\nThe list cannot be loaded.\nTry later.$"));
    EXPECT_TRUE(layout.match(alert->labelallerta()->text()).hasMatch()) << label();
    const QRect main = owner.frameGeometry();
    // Worked example: if the owner's frame sits at x 100 and is 720 wide, and the alert's frame is
    // 430 wide, the alert's left edge must be 100 + 360 - 215 = 245.
    EXPECT_EQ(alert->frameGeometry().x(), main.x() + main.width() / 2 - alert->frameGeometry().width() / 2);
    EXPECT_EQ(alert->frameGeometry().y(), 0);  // the top is not changed
}

TEST_F(AlertWindowTest, EmptyMessageShowsNothingAndANewAlertReplacesTheOld) {
    // An empty message leaves the window hidden.
    alert->ShowAlert("Title", "", kAlertError);
    EXPECT_FALSE(alert->isVisible());
    alert->ShowAlert("First", "first message", kAlertError);
    // Only the latest alert may remain in the title and the label.
    alert->ShowAlert("Second", "second message", kAlertInformation);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Second"));
    EXPECT_EQ(label().find("first"), std::string::npos);
    EXPECT_NE(label().find("second message"), std::string::npos);
}

TEST_F(AlertWindowTest, ClosingOnlyHidesUntilTheNextAlert) {
    alert->ShowAlert("A", "one", kAlertError);
    // close() returns false here while the window still ends up hidden.
    EXPECT_FALSE(alert->close());  // the close box
    EXPECT_FALSE(alert->isVisible());
    alert->ShowAlert("B", "two", kAlertError);
    EXPECT_TRUE(alert->isVisible());
    alert->cmdallerta()->click();
    EXPECT_FALSE(alert->isVisible());
    alert->ShowAlert("C", "three", kAlertError);
    EXPECT_TRUE(alert->isVisible());
}

TEST_F(AlertWindowTest, MinimisedOwnerGetsAMinimisedAlert) {
    owner.showMinimized();
    alert->ShowAlert("A", "while minimised", kAlertError);
    EXPECT_TRUE(alert->isMinimized());
    owner.showNormal();
    alert->ShowAlert("B", "normal again", kAlertError);
    EXPECT_FALSE(alert->isMinimized());
}

TEST_F(AlertWindowTest, FreeShowAlertUsesTheProgramsAlertWindow) {
    // The program's window may already exist from an earlier test in this process; it is created
    // under `owner` only if it does not.
    AlertWindow* programs = allerta() != nullptr ? allerta() : CreateAlertWindow(&owner);
    ASSERT_EQ(allerta(), programs);
    ShowAlert("Free", "through the program's window", kAlertError);
    EXPECT_TRUE(programs->isVisible());
    // Hiding the window keeps it hidden for any later test that reuses it.
    programs->hide();
}

}  // namespace
}  // namespace tolvaro
