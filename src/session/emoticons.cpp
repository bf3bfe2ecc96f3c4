/*
 * Holds the fixed emoticon table and the resource location of its pictures. EmoticonTable hands
 * out a view of the constant array, whose rows name pictures by base name, and EmoticonFolder
 * supplies the path in front of them. InitChatResources has to run before a picture is loaded; the
 * hand-raise dock calls it in its constructor.
 */
#include "session/emoticons.h"

#include <QtGlobal>

namespace {

// Earlier rows win where codes overlap: applied from the top, ":-|-)" loses its ":-|" to the
// Disappointed row, so the later "|-)" no longer matches. A blank separates codes, so no code may
// contain one.
constexpr EmoticonRow kRows[] = {
    {":-) :)", "Smile", "regular_smile"},
    {":-D :d", "Open-mouthed", "teeth_smile"},
    {":-O :o", "Surprised", "omg_smile"},
    {":-P :p", "Tongue out", "tongue_smile"},
    {";-) ;)", "Wink", "wink_smile"},
    {":-( :(", "Sad", "sad_smile"},
    {":-S :s", "Confused", "confused_smile"},
    {":-| :|", "Disappointed", "what_smile"},
    {":'(", "Crying", "cry_smile"},
    {":-$ :$", "Embarrassed", "red_smile"},
    {"(H) (h)", "Hot", "shades_smile"},
    {":-@ :@", "Angry", "angry_smile"},
    {"(A) (a)", "Angel", "angel_smile"},
    {"(6)", "Devil", "devil_smile"},
    {":-#", "Don't tell anyone", "47_47"},
    {"8o|", "Baring, teeth", "48_48"},
    {"8-|", "Nerd", "49_49"},
    {"^o)", "Sarcastic", "50_50"},
    {":-*", "Secret telling", "51_51"},
    {"+o(", "Sick", "52_52"},
    {":^)", "I don't know", "71_71"},
    {"*-)", "Thinking", "72_72"},
    {"<:o)", "Party", "74_74"},
    {"8-)", "Eye-rolling", "75_75"},
    {"|-)", "Sleepy", "77_77"},
    {"(C) (c)", "Coffee cup", "coffee"},
    {"(Y) (y)", "Thumbs up", "thumbs_up"},
    {"(N) (n)", "Thumbs down", "thumbs_down"},
    {"(B) (b)", "Beer mug", "beer_mug"},
    {"(D) (d)", "Martini glass", "martini"},
    {"(X) (x)", "Girl", "girl"},
    {"(Z) (z)", "Boy", "guy"},
    {"({)", "Left hug", "guy_hug"},
    {"(})", "Right hug", "girl_hug"},
    {":-[ :[", "Vampire bat", "bat"},
    {"(^)", "Birthday cake", "cake"},
    {"(L) (l)", "Red heart", "heart"},
    {"(U) (u)", "Broken heart", "broken_heart"},
    {"(K) (k)", "Red lips", "kiss"},
    {"(G) (g)", "Gift with a bow", "present"},
    {"(F) (f)", "Red rose", "rose"},
    {"(W) (w)", "Wilted rose", "wilted_rose"},
    {"(P) (p)", "Camera", "camera"},
    {"(~)", "Filmstrip", "film"},
    {"(@)", "Cat face", "cat"},
    {"(&)", "Dog face", "dog"},
    {"(T) (t)", "Telephone receiver", "phone"},
    {"(I) (i)", "Light bulb", "lightbulb"},
    {"(8)", "Note", "note"},
    {"(S)", "Sleeping half-moon", "moon"},
    {"(*)", "Star", "star"},
    {"(E) (e)", "E-mail", "envelope"},
    {"(O) (o)", "Clock", "clock"},
    {"(sn)", "Snail", "53_53"},
    {"(bah)", "Black Sheep", "70_70"},
    {"(pl)", "Plate", "55_55"},
    {"(||)", "Bowl", "56_56"},
    {"(pi)", "Pizza", "57_57"},
    {"(so)", "Soccer ball", "58_58"},
    {"(au)", "Auto", "59_59"},
    {"(ap)", "Airplane", "60_60"},
    {"(um)", "Umbrella", "61_61"},
    {"(ip)", "Island with a palm tree", "62_62"},
    {"(co)", "Computer", "63_63"},
    {"(mp)", "Mobile Phone", "64_64"},
    {"(st)", "Stormy cloud", "66_66"},
    {"(li)", "Lightning", "73_73"},
    {"(mo)", "Money", "69_69"},
};
// Adding or dropping a row stops the build until this count is changed too.
static_assert(std::size(kRows) == 68);

} // namespace

std::span<const EmoticonRow> EmoticonTable()
{
    return kRows;
}

QString EmoticonFolder()
{
    // The trailing slash lets callers append a file name directly, as AddHand does.
    return QStringLiteral(":/Images/Resources/");
}

// Q_INIT_RESOURCE declares an external function, so it must be expanded outside any namespace;
// hence a static function here.
static void InitResourcesOnce()
{
    Q_INIT_RESOURCE(chatresources);
}

void InitChatResources()
{
    // The comma expression runs the registration and yields true; a function-local static is
    // initialised once, so later calls skip it.
    static const bool done = (InitResourcesOnce(), true);
    Q_UNUSED(done);
}
