#pragma once

// Bounds on rich text that comes from outside (peers, workbook files, the clipboard, drops)
// before Qt's HTML reader sees it. That reader's work grows with the square of the nesting
// it builds: 40,000 nested <b> (a 60 KB message) kept the GUI thread busy for 20 seconds, and
// so did end tags that close nothing (each searches everything open) and paragraphs and list
// items that Qt nests in each other. Counting what Qt would nest is not enough, as its repairs
// of broken HTML are its own; so every HTML text that reaches a text item is written anew
// first, the way the message reader bounds lengths and list depths.
//
// Threads: any; the functions keep no state.

#include <QString>
#include <QtGlobal>

namespace ZB {

// Deepest element nesting handed to Qt. Qt's own editor writes four levels (html, body, p,
// span); HTML copied from browsers and office programs nests tables and lists a few dozen deep.
// Empty elements (br, img, ...) do not count.
constexpr int kMaxHtmlDepth = 64;
// Longest HTML handed to Qt, in characters: a page of formatted text is a few tens of
// thousands; at this length Qt still lays the text out in well under a second.
constexpr qsizetype kMaxHtmlLength = 1 << 20;

struct HtmlBoundsReport
{
    // Deepest nesting found in the input (counted as above, once broken nesting is mended).
    int depth = 0;
    // Characters of the input examined: the work done, at most the input's length.
    qsizetype examined = 0;
    // Tags left out: deeper than kMaxHtmlDepth, unknown, closing nothing open, or out of place.
    qsizetype tagsDropped = 0;
    // The input was longer than kMaxHtmlLength and was reduced to its text.
    bool reducedToText = false;
};

// The HTML written anew from what one pass over it reads: the elements and attributes a text
// item can show (what Qt's editor writes passes unchanged), each element closed explicitly where
// Qt's reader would close it, end tags that close nothing left out, and nesting no deeper than
// kMaxHtmlDepth (deeper tags are left out, their text stays with the formatting of the levels
// above). A text longer than kMaxHtmlLength keeps only its characters, without tags, cut there.
// The result is at most a few times the input's length and passes a second time unchanged.
QString boundedHtml(const QString &html, HtmlBoundsReport *report = nullptr);

} // namespace ZB
