// Colours and text helpers shared by the program's windows.
#pragma once

#include <QColor>
#include <QString>

#include <string>

class QWidget;

namespace tolvaro {

// The windows' dark background, 0x252525.
inline const QColor kWindowBackground{37, 37, 37};
inline const QColor kWhite{255, 255, 255};
inline const QColor kGreen{0, 255, 0};
inline const QColor kBlack{0, 0, 0};

// Program text (UTF-8) for a control; CR LF line ends become the toolkit's LF.
QString Text(const std::string& text);

// Program text for a tooltip, shown as it stands: the toolkit renders a tooltip that looks like
// markup as rich text, so such text is escaped into a markup that shows it literally. Empty text
// stays empty (no tooltip).
QString PlainTooltip(const std::string& text);

// The dark palette of the program's windows: children inherit it, so the standard controls
// (scroll bar, buttons, progress bar) match the background.
void ApplyWindowColours(QWidget& window);

void SetTextColour(QWidget& widget, const QColor& colour);
// An opaque background of this colour.
void SetBackground(QWidget& widget, const QColor& colour);

}  // namespace tolvaro
