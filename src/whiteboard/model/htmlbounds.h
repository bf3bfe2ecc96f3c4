#pragma once

// Bounds on rich text that comes from outside (peers, workbook files, the clipboard, drops)
// before Qt's HTML reader sees it. That reader's work grows with the square of the nesting
// depth: 40,000 nested <b> (a 60 KB message) kept the GUI thread busy for 20 seconds. Every
// HTML text that reaches a text item passes through boundedHtml first, the way the message
// reader bounds lengths and list depths.
//
// Threads: any; the functions keep no state.

#include <QString>
#include <QtGlobal>

namespace ZB {

// Deepest element nesting handed to Qt. Qt's own editor writes four levels (html, body, p,
// span); HTML copied from browsers and office programs nests tables and lists a few dozen deep.
// Elements that close themselves (p, li, td, ...) and empty elements (br, img, ...) do not
// count, as Qt's reader closes them itself.
constexpr int kMaxHtmlDepth = 64;
// Longest HTML handed to Qt, in characters: a page of formatted text is a few tens of
// thousands; at this length Qt still lays the text out in well under a second.
constexpr qsizetype kMaxHtmlLength = 1 << 20;

struct HtmlBoundsReport
{
    // Deepest nesting found in the input (counted as above).
    int depth = 0;
    // Characters of the input examined: the work done, at most the input's length.
    qsizetype examined = 0;
    // Tags left out because they lay deeper than kMaxHtmlDepth.
    qsizetype tagsDropped = 0;
    // The input was longer than kMaxHtmlLength and was reduced to its text.
    bool reducedToText = false;
};

// The HTML unchanged when it is within both bounds. Deeper nesting loses the tags below
// kMaxHtmlDepth (their text stays, with the formatting of the levels above); a longer text
// keeps only its characters, without tags, cut at kMaxHtmlLength. One pass over the input.
QString boundedHtml(const QString &html, HtmlBoundsReport *report = nullptr);

} // namespace ZB
