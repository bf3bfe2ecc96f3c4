#pragma once

// The emoticon codes of chat lines and the pictures that stand for them. The table is fixed:
// its order matters, because each row is replaced in the text the rows before it produced.

#include <QString>

#include <span>

struct EmoticonRow {
    // Alternative codes separated by single blanks, the longer form first (":-) :)").
    const char* codes;
    // English name, shown as the picture's tool tip (not translated).
    const char* title;
    // Base name of the PNG in EmoticonFolder().
    const char* image;
};

// The 68 rows in replacement order.
std::span<const EmoticonRow> EmoticonTable();

// The resource folder of the pictures, ":/Images/Resources/".
QString EmoticonFolder();

// Makes the chat pictures of the session library available under EmoticonFolder(); safe to
// call more than once. Static libraries do not register their resources by themselves.
void InitChatResources();
