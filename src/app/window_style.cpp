/*
 * Converts program text for Qt controls and applies the windows' dark colour scheme through
 * palettes. Text is the common conversion, and PlainTooltip builds on it. ApplyWindowColours sets
 * most roles of a window's palette, while SetTextColour and SetBackground change single roles on
 * one widget. Each function works on a copy of the widget's current palette, so roles it does not
 * set keep their values.
 */
#include "app/window_style.h"

#include <QPalette>
#include <QWidget>

namespace tolvaro {

QString Text(const std::string& text) {
    // The size is passed explicitly, so an embedded zero byte does not end the text.
    QString result = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // Only CR LF pairs are replaced; a lone CR stays as it is.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

QString PlainTooltip(const std::string& text) {
    const QString plain = Text(text);
    // Escaping turns <, > and & into entities, so text such as "<b>" shows literally inside the
    // paragraph. Empty text returns empty so that no tooltip appears.
    if (plain.isEmpty()) {
        return plain;
    }
    // "pre" keeps blanks and line ends as they are, as plain text would show them.
    return QStringLiteral("<p style=\"white-space:pre\">") + plain.toHtmlEscaped() + QStringLiteral("</p>");
}

void ApplyWindowColours(QWidget& window) {
    QPalette p = window.palette();
    const QColor button(0x3a, 0x3d, 0x42);
    const QColor text(0xe6, 0xea, 0xef);
    // Active and Inactive get the same colours, so the window looks the same when it loses focus.
    // Disabled is set separately below, with muted text.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, kWindowBackground);
        p.setColor(group, QPalette::WindowText, kWhite);
        p.setColor(group, QPalette::Base, QColor(0x1b, 0x1c, 0x1e));
        p.setColor(group, QPalette::AlternateBase, QColor(0x2c, 0x2e, 0x32));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Highlight, QColor(0x2f, 0x9e, 0x5a));
        p.setColor(group, QPalette::HighlightedText, kWhite);
        p.setColor(group, QPalette::ToolTipBase, QColor(0x2c, 0x2e, 0x32));
        p.setColor(group, QPalette::ToolTipText, text);
        // The shading roles derive from the button colour: lighter(140) raises its brightness by
        // 40%, and darker(130) divides it by 1.3.
        p.setColor(group, QPalette::Light, button.lighter(140));
        p.setColor(group, QPalette::Midlight, button.lighter(120));
        p.setColor(group, QPalette::Mid, button.darker(130));
        p.setColor(group, QPalette::Dark, button.darker(170));
        p.setColor(group, QPalette::Shadow, QColor(0x0e, 0x0e, 0x0f));
    }
    const QColor muted(0x80, 0x86, 0x8c);
    p.setColor(QPalette::Disabled, QPalette::Window, kWindowBackground);
    p.setColor(QPalette::Disabled, QPalette::Button, button.darker(115));
    p.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    p.setColor(QPalette::Disabled, QPalette::Text, muted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
    window.setPalette(p);
    // Without auto-fill, the Window colour would not be painted behind the widget.
    window.setAutoFillBackground(true);
}

void SetTextColour(QWidget& widget, const QColor& colour) {
    QPalette p = widget.palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::ButtonText, colour);
    // No colour group is given, so all groups change; the three text roles cover labels, inputs
    // and buttons.
    widget.setPalette(p);
}

void SetBackground(QWidget& widget, const QColor& colour) {
    QPalette p = widget.palette();
    p.setColor(QPalette::Window, colour);
    widget.setPalette(p);
    widget.setAutoFillBackground(true);
}

}  // namespace tolvaro
