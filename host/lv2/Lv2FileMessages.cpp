/*
 * Reads patch:Set and patch:Get atoms into a plain struct and writes the same messages through a
 * forge. Both directions compare or emit the URIDs that Map stores, so Map comes first; until then
 * the reader yields kNone. The writers measure the forge's room before the first byte, so a
 * message goes out whole or not at all.
 */
#include "host/lv2/Lv2FileMessages.h"

#include <cstring>

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>

#include "host/lv2/Lv2Ports.h"

bool Lv2FileUris::Map(const LV2_URID_Map* map, const std::string& uriPrefix)
{
    if (map == nullptr || map->map == nullptr)
        return false;
    auto uri = [map](const char* text) { return map->map(map->handle, text); };
    atomObject = uri(LV2_ATOM__Object);
    atomBlank = uri(LV2_ATOM__Blank);
    atomPath = uri(LV2_ATOM__Path);
    atomString = uri(LV2_ATOM__String);
    atomUrid = uri(LV2_ATOM__URID);
    atomEventTransfer = uri(LV2_ATOM__eventTransfer);
    patchSet = uri(LV2_PATCH__Set);
    patchGet = uri(LV2_PATCH__Get);
    patchProperty = uri(LV2_PATCH__property);
    patchValue = uri(LV2_PATCH__value);
    hrtfFile = uri((uriPrefix + kLv2HrtfFileProperty).c_str());
    hrtfStatus = uri((uriPrefix + kLv2HrtfStatusProperty).c_str());
    hrtfMessage = uri((uriPrefix + kLv2HrtfMessageProperty).c_str());
    return true;
}

Lv2PatchMessage ReadPatchMessage(const LV2_Atom* atom, const Lv2FileUris& uris)
{
    Lv2PatchMessage message;
    // The size test comes before otype is read: a smaller body would end short of it.
    if (atom == nullptr || !uris.Mapped() || (atom->type != uris.atomObject && atom->type != uris.atomBlank) ||
        atom->size < sizeof(LV2_Atom_Object_Body))
        return message;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(object, uris.patchProperty, &property, uris.patchValue, &value, 0);
    // A malformed property gives kNone; falling through with key 0 would turn a patch:Get into a
    // request for every property.
    if (property != nullptr && (property->type != uris.atomUrid || property->size < sizeof(LV2_URID)))
        return message;
    const LV2_URID key = property != nullptr ? reinterpret_cast<const LV2_Atom_URID*>(property)->body : 0;
    if (object->body.otype == uris.patchGet)
    {
        message.kind = Lv2PatchMessage::kGet;
        message.property = key;
        return message;
    }
    if (object->body.otype != uris.patchSet || key == 0 || value == nullptr)
        return message;
    message.kind = Lv2PatchMessage::kSet;
    message.property = key;
    message.valueType = value->type;
    if (value->type == uris.atomPath || value->type == uris.atomString)
    {
        message.text = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
        // An atom string's size counts its terminator: "abc" has size 4 and length 3. The bound
        // holds the scan inside the atom when the terminator is absent.
        message.length = static_cast<uint32_t>(strnlen(message.text, value->size));
    }
    return message;
}

namespace
{
uint32_t Room(const LV2_Atom_Forge& forge)
{
    return forge.buf != nullptr && forge.size > forge.offset ? forge.size - forge.offset : 0;
}
}  // namespace

bool ForgePatchSet(LV2_Atom_Forge& forge, const Lv2FileUris& uris, LV2_URID property, LV2_URID type, const char* text,
                   uint32_t length, bool inSequence)
{
    // For a 10-byte text in a sequence: 8 for the time, 16 for the object header, 8 + 16 for the
    // property, 8 + 8 + 16 for the padded value, 80 in all, within the 106 asked for.
    if (Room(forge) < Lv2PatchSetEventBytes(length))
        return false;
    if (inSequence)
        lv2_atom_forge_frame_time(&forge, 0);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, uris.patchSet);
    lv2_atom_forge_key(&forge, uris.patchProperty);
    lv2_atom_forge_urid(&forge, property);
    lv2_atom_forge_key(&forge, uris.patchValue);
    lv2_atom_forge_typed_string(&forge, type, text, length);
    // Popped before returning, as the forge keeps a pointer to this local frame.
    lv2_atom_forge_pop(&forge, &frame);
    return true;
}

bool ForgePatchGet(LV2_Atom_Forge& forge, const Lv2FileUris& uris)
{
    if (Room(forge) < Lv2PatchSetEventBytes(0))
        return false;
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, uris.patchGet);
    lv2_atom_forge_pop(&forge, &frame);
    return true;
}
