// Every record of the media library owns one reference per platform slot:
// giving it back empties the slot, so it is given back once.
#pragma once

template <class Interface> void releaseSlot(Interface*& slot) {
    if (slot) {
        slot->Release();
        slot = nullptr;
    }
}
