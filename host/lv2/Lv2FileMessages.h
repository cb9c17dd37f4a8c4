#pragma once

#include <cstdint>
#include <string>

#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

// The patch messages that carry the HRTF file between a host, the plug-in and
// its editor: patch:Set of the file (atom:Path) and of its status lines
// (atom:String), patch:Get. Shared by the plug-in and the editor module; no
// engine. Reading and writing allocate nothing (audio thread).

// The URIDs the messages use; mapped once on the instantiating thread.
struct Lv2FileUris
{
    LV2_URID atomObject = 0, atomBlank = 0, atomPath = 0, atomString = 0, atomUrid = 0, atomEventTransfer = 0;
    LV2_URID patchSet = 0, patchGet = 0, patchProperty = 0, patchValue = 0;
    LV2_URID hrtfFile = 0, hrtfStatus = 0, hrtfMessage = 0;

    // uriPrefix: the bundle's (the properties live under it). False, nothing
    // mapped, without a map. Allocates.
    bool Map(const LV2_URID_Map* map, const std::string& uriPrefix);
    bool Mapped() const { return patchSet != 0; }
};

// A patch:Set or patch:Get as read from an atom. The text points into the atom.
struct Lv2PatchMessage
{
    enum Kind
    {
        kNone,  // anything else (a time:Position, another object, a broken message)
        kSet,
        kGet
    };
    Kind kind = kNone;
    LV2_URID property = 0;       // 0 for a patch:Get of every property
    LV2_URID valueType = 0;      // the value's atom type (patch:Set)
    const char* text = nullptr;  // the value's string, not NUL-terminated (patch:Set of a string type)
    uint32_t length = 0;         // bytes, without the terminator
};

Lv2PatchMessage ReadPatchMessage(const LV2_Atom* atom, const Lv2FileUris& uris);

// Room a patch:Set of a text of length bytes takes at most, as an event of a
// sequence (frame time included).
constexpr uint32_t Lv2PatchSetEventBytes(uint32_t length)
{
    return 96 + length;
}

// A patch:Set of property to text, typed type (atom:Path or atom:String):
// an event at frame 0 when inSequence (inside a sequence the forge has open),
// else a bare object. False, with nothing written, when the forge's buffer
// has no room for it.
bool ForgePatchSet(LV2_Atom_Forge& forge, const Lv2FileUris& uris, LV2_URID property, LV2_URID type, const char* text,
                   uint32_t length, bool inSequence);
// A patch:Get of every property, as a bare object.
bool ForgePatchGet(LV2_Atom_Forge& forge, const Lv2FileUris& uris);
