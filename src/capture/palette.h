#pragma once

// The colour table of the QEP palette codec: up to 4096 colours, the four built-in palettes, an
// exact-colour hash table, a per-component tolerance search, and the palette section of a QEP
// payload (read and write).
//
// Names used by the capture side map onto these operations as follows:
//   SetStatus -> SetError, AddColor -> AddColour, Find -> FindColour,
//   WriteHeader -> Write, ReadHeader -> Read, type -> kind.
//
// Threads: no lock; one thread at a time.

#include "core/hresult.h"
#include "foundation/zbtypes.h"

#include <QtGlobal>

#include <memory>
#include <vector>

namespace ZB {

class PaletteEntry
{
public:
    PaletteEntry() = default;
    PaletteEntry(const PaletteEntry &) = default;
    PaletteEntry &operator=(const PaletteEntry &) = default;
    virtual ~PaletteEntry() = default;

    // The colour's bytes in the order they stand in the payload (the frame's byte order, blue
    // first, for captured tiles; red, green, blue for the built-in palettes).
    uchar c0 = 0;
    uchar c1 = 0;
    uchar c2 = 0;
    zbuint16 count = 0;   // 1 when added; counted up by later adds of the same colour
    zbuint16 index = 0;   // its own position after adding; the encoder may rewrite it as a code
};

class Palette
{
public:
    static constexpr int MaxEntries = 4096;
    // One slot for every 16-bit probe position, so no probe can leave the table.
    static constexpr int HashSlots = 65536;
    // Further slots probed after a colour's first one.
    static constexpr int MaxProbes = 256;
    static constexpr int NumKinds = 4;

    // Flags byte of the palette section.
    enum : uchar {
        FlagBuiltIn = 0x01,
        FlagEntries2 = 0x02,
        FlagEntries3 = 0x04,
        FlagIndex4 = 0x08,
        FlagIndex8 = 0x10,
        FlagIndexVariable = 0x20,
    };

    Palette();
    Palette(const Palette &) = delete;
    Palette &operator=(const Palette &) = delete;
    virtual ~Palette();

    // Empty palette: count 0, tolerance 0, flags 0, kind -1, remap flag 0, error 0, next free
    // index 0, remap and hash tables cleared. S_OK.
    virtual HRESULT Reset();
    virtual void SetError(HRESULT code);
    // Adds or finds a colour and returns its index. Tolerance 0: exact match through the hash
    // table (0xFFFF and E_ABORT when the table has no room or the indices are used up; with 4096
    // entries held the index is returned without an entry and the error becomes E_ABORT).
    // Tolerance n > 0: the first entry within n per component, else appended (0 and E_ABORT when
    // full).
    virtual zbuint16 AddColour(uchar c0, uchar c1, uchar c2);
    // The position FindColour reports.
    virtual zbuint16 FindIndex(uchar c0, uchar c1, uchar c2);
    // First matching entry from index 0 upward, or null. *position = its index; when none
    // matches, the count (0 for a palette of one entry). position may be null.
    virtual const PaletteEntry *FindColour(uchar c0, uchar c1, uchar c2, zbuint16 *position);
    // Writes the palette section by the flags (built-in, else 3-byte, else 2-byte entries),
    // advancing *cursor and *written and lowering *room. E_INVALIDARG for a null cursor or no
    // room, E_ABORT when the section does not fit (nothing written), E_NOTIMPL without form bit.
    virtual HRESULT Write(uchar **cursor, zbuint32 *room, int *written);
    // Reads a palette section at *cursor with *left bytes, advancing *cursor, lowering *left and
    // raising *read by the bytes consumed. S_FALSE when it names the built-in kind already loaded
    // (kept as it is); E_ABORT for a short section, E_NOTIMPL for an unknown kind or no form bit,
    // E_INVALIDARG for a null cursor or an entry form byte with nothing after it; the palette is
    // left empty after a malformed section or an unknown kind.
    virtual HRESULT Read(const uchar **cursor, zbuint32 *left, int *read);

    // Resets and loads built-in kind 0-3 as entries 0 upward; E_NOTIMPL (empty) for another kind.
    HRESULT LoadKind(int kind);
    // The built-in colours of a kind as red, green, blue triples, and their number; null for an
    // unknown kind. Kind 1 is also the colour table of 8-bit frames.
    static const uchar *BuiltInColours(int kind, int *count);

    int GetCount() const { return m_nCount; }
    const PaletteEntry &GetEntry(int i) const { return m_entries[i]; }
    PaletteEntry &GetEntry(int i) { return m_entries[i]; }
    int GetTolerance() const { return m_nTolerance; }
    void SetTolerance(int tolerance) { m_nTolerance = tolerance; }
    uchar GetFlags() const { return m_flags; }
    void SetFlags(uchar flags) { m_flags = flags; }
    int GetKind() const { return m_nKind; }
    void SetKind(int kind) { m_nKind = kind; }
    bool GetRemap() const { return m_bRemap != 0; }
    void SetRemap(bool remap) { m_bRemap = remap ? 1 : 0; }
    zbuint16 *GetRemapTable()
    {
        // Whoever takes the table may write it: the next reset clears it.
        m_bRemapTouched = true;
        return m_remap.get();
    }
    HRESULT GetError() const { return m_error; }

protected:
    // The exact-colour table. Behaves as a table of HashSlots slots probed from the colour's first
    // slot, (c0 << 7) | (c1 << 2) | (c2 >> 3), downwards in steps of 15 for at most MaxProbes
    // further slots: a colour takes the first free slot of its sequence and is refused when all
    // of them are taken. Two structures give the same answers without walking the sequence:
    //  - a small open-addressed map from colour to index finds known colours in about one probe;
    //  - for new colours, the first free slot of the sequence comes from a "next free slot below"
    //    forest over the slots (a taken slot points further down its sequence), so a crowded
    //    neighbourhood is crossed once rather than at every new colour.
    // Allocated at the first exact add; palettes that only read sections never pay for it.
    class ExactTable
    {
    public:
        ExactTable();
        // Index of the colour key (0x80000000 | c0 << 16 | c1 << 8 | c2), or -1 when unknown.
        int Find(zbuint32 key) const
        {
            for (zbuint32 i = Hash(key);; i = (i + 1) & m_mask) {
                if (m_keys[i] == key)
                    return m_indices[i];
                if (m_keys[i] == 0)
                    return -1;
            }
        }
        // The first free slot of the sequence that starts at first, or -1 when every one of its
        // MaxProbes + 1 slots is taken.
        int FreeSlot(zbuint16 first);
        // Records key with index in slot (from FreeSlot).
        void Take(zbuint32 key, zbuint16 index, zbuint16 slot);
        // Back to empty, touching only what the indices below count used.
        void Clear(zbuint32 count);

    private:
        zbuint32 Hash(zbuint32 key) const { return (key * 0x9E3779B1u) >> m_shift; }
        void Grow();

        std::unique_ptr<zbuint16[]> m_below;       // per slot: itself when free, else further down
        std::unique_ptr<zbuint16[]> m_slotOf;      // per index: its slot
        std::unique_ptr<zbuint32[]> m_mapSlotOf;   // per index: its place in the colour map
        std::vector<zbuint32> m_keys;              // colour map, 0 = empty
        std::vector<zbuint16> m_indices;
        zbuint32 m_mask = 0;
        int m_shift = 0;
        zbuint32 m_held = 0;
    };

    // Appends an entry with use count 1 at position count; false (and E_ABORT) when full.
    bool AppendEntry(uchar c0, uchar c1, uchar c2);
    bool Matches(const PaletteEntry &e, uchar c0, uchar c1, uchar c2) const;
    // AddColour with tolerance 0.
    zbuint16 AddExact(uchar c0, uchar c1, uchar c2);
    // The rest of AddExact once the table was asked: known is its Find(key) (needs the table).
    zbuint16 AddFound(zbuint32 key, int known, uchar c0, uchar c1, uchar c2);

    std::unique_ptr<ExactTable> m_exact;
    zbuint32 m_lastKey = 0;                   // the last exact colour and its result, 0 = none
    zbuint16 m_lastIndex = 0;
    zbuint16 m_nNextIndex = 0;                // 0xFFFF: no index left
    std::unique_ptr<PaletteEntry[]> m_entries;
    std::unique_ptr<zbuint16[]> m_remap;
    bool m_bRemapTouched = true;             // the remap table may hold something other than zeros
    zbuint16 m_nCount = 0;
    int m_nTolerance = 0;
    uchar m_flags = 0;
    int m_nKind = -1;
    uchar m_bRemap = 0;
    HRESULT m_error = S_OK;
};

} // namespace ZB
