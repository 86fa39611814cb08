// Result codes compared by name: a failure reads "is DDERR_INVALIDRECT,
// expected DD_OK", not two decimal numbers. HRESULT is a plain integer, so
// GoogleTest cannot pick a printer by its type; these checks name the codes
// themselves.
#pragma once

#include "platform/ddraw.h"
#include "platform/dinput.h"
#include "platform/dmusic.h"
#include "platform/dsound.h"
#include "platform/windows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

namespace testsupport {

// Every name the platform gives the code, "DDERR_INVALIDPARAMS /
// E_INVALIDARG / ...", then its value in hex.
inline std::string hresultName(HRESULT result) {
    // A list and not a map keyed by value, because several names share one code: S_OK, DD_OK,
    // DI_OK and DS_OK are all 0. The order of the rows is the order of the names in the text. A
    // code without a row still prints, but only as hex.
    static const std::pair<HRESULT, const char*> names[] = {
        {S_OK, "S_OK"},
        {S_FALSE, "S_FALSE"},
        {DD_OK, "DD_OK"},
        {DDERR_GENERIC, "DDERR_GENERIC"},
        {DDERR_INVALIDPARAMS, "DDERR_INVALIDPARAMS"},
        {DDERR_OUTOFMEMORY, "DDERR_OUTOFMEMORY"},
        {DDERR_UNSUPPORTED, "DDERR_UNSUPPORTED"},
        {DDERR_ALREADYINITIALIZED, "DDERR_ALREADYINITIALIZED"},
        {DDERR_INVALIDMODE, "DDERR_INVALIDMODE"},
        {DDERR_INVALIDOBJECT, "DDERR_INVALIDOBJECT"},
        {DDERR_INVALIDRECT, "DDERR_INVALIDRECT"},
        {DDERR_NOCLIPLIST, "DDERR_NOCLIPLIST"},
        {DDERR_NOCOLORKEY, "DDERR_NOCOLORKEY"},
        {DDERR_NOEXCLUSIVEMODE, "DDERR_NOEXCLUSIVEMODE"},
        {DDERR_NOTFOUND, "DDERR_NOTFOUND"},
        {DDERR_NOTFLIPPABLE, "DDERR_NOTFLIPPABLE"},
        {DDERR_SURFACELOST, "DDERR_SURFACELOST"},
        {DDERR_SURFACEBUSY, "DDERR_SURFACEBUSY"},
        {DDERR_NOTINITIALIZED, "DDERR_NOTINITIALIZED"},
        {DDERR_CANTCREATEDC, "DDERR_CANTCREATEDC"},
        {DDERR_DCALREADYCREATED, "DDERR_DCALREADYCREATED"},
        {DI_OK, "DI_OK"},
        {DIERR_INVALIDPARAM, "DIERR_INVALIDPARAM"},
        {DIERR_GENERIC, "DIERR_GENERIC"},
        {DIERR_NOINTERFACE, "DIERR_NOINTERFACE"},
        {DIERR_DEVICENOTREG, "DIERR_DEVICENOTREG"},
        {DIERR_NOTACQUIRED, "DIERR_NOTACQUIRED"},
        {DIERR_INPUTLOST, "DIERR_INPUTLOST"},
        {DIERR_OLDDIRECTINPUTVERSION, "DIERR_OLDDIRECTINPUTVERSION"},
        {DMUS_E_NOT_INIT, "DMUS_E_NOT_INIT"},
        {DMUS_E_LOADER_FAILEDOPEN, "DMUS_E_LOADER_FAILEDOPEN"},
        {DMUS_E_LOADER_BADPATH, "DMUS_E_LOADER_BADPATH"},
        {DMUS_E_LOADER_FAILEDCREATE, "DMUS_E_LOADER_FAILEDCREATE"},
        {DMUS_E_LOADER_FORMATNOTSUPPORTED, "DMUS_E_LOADER_FORMATNOTSUPPORTED"},
        {DMUS_E_UNSUPPORTED_STREAM, "DMUS_E_UNSUPPORTED_STREAM"},
        {DMUS_E_TYPE_UNSUPPORTED, "DMUS_E_TYPE_UNSUPPORTED"},
        {DS_OK, "DS_OK"},
        {DSERR_GENERIC, "DSERR_GENERIC"},
        {DSERR_INVALIDPARAM, "DSERR_INVALIDPARAM"},
        {DSERR_OUTOFMEMORY, "DSERR_OUTOFMEMORY"},
        {DSERR_BADFORMAT, "DSERR_BADFORMAT"},
        {DSERR_NODRIVER, "DSERR_NODRIVER"},
        {DSERR_BUFFERLOST, "DSERR_BUFFERLOST"},
        {DSERR_INVALIDCALL, "DSERR_INVALIDCALL"},
        {E_NOTIMPL, "E_NOTIMPL"},
        {E_NOINTERFACE, "E_NOINTERFACE"},
        {E_POINTER, "E_POINTER"},
        {E_FAIL, "E_FAIL"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
        {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED"},
    };
    std::string text;
    // Goes through the whole table without stopping at the first match, to collect every alias.
    // For 0 this gives "S_OK / DD_OK / DI_OK / DS_OK".
    for (const auto& [value, name] : names)
        if (value == result)
            text += (text.empty() ? "" : " / ") + std::string(name);
    // "0x", eight digits and the terminator need 11 characters. The cast is there because %X takes
    // an unsigned value while failure codes are negative as HRESULT.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(result));
    // A named code reads "S_FALSE (0x00000001)", an unnamed one is the hex value alone.
    return text.empty() ? hex : text + " (" + hex + ")";
}

// The parameter order is fixed by GoogleTest's PRED_FORMAT2 macros: the source text of both
// arguments, then their values in the same order.
inline testing::AssertionResult sameHresult(const char* expectedText, const char* actualText, HRESULT expected,
                                            HRESULT actual) {
    // Compares the exact value, not success or failure, so S_FALSE does not pass where S_OK is
    // expected.
    if (expected == actual)
        return testing::AssertionSuccess();
    // The expected side ends with the text written in the test, which shows which of several
    // aliases was meant: "... is S_FALSE (0x00000001), expected S_OK / DD_OK / DI_OK / DS_OK
    // (0x00000000) (DD_OK)".
    return testing::AssertionFailure() << actualText << " is " << hresultName(actual) << ", expected "
                                       << hresultName(expected) << " (" << expectedText << ")";
}

} // namespace testsupport

// The expected code comes first; swapped arguments still compare correctly but give a misleading
// message. The leading :: lets the macro work inside any namespace.
#define EXPECT_HR(expected, actual) EXPECT_PRED_FORMAT2(::testsupport::sameHresult, expected, actual)
// Returns from the current function on failure, so it can only be used where the return type is
// void.
#define ASSERT_HR(expected, actual) ASSERT_PRED_FORMAT2(::testsupport::sameHresult, expected, actual)
