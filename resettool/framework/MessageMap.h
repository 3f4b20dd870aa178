#pragma once

#include <windows.h>

#include <cstddef>
#include <variant>

// One row of a dialog's message map: which message (and, for WM_COMMAND,
// which notification from which control) goes to which member handler.
// Rows are made with the MessageMap<TDialog> functions, which fix the
// handler's signature for each message.
template <class TDialog>
struct MessageMapEntry {
    using Handler = std::variant<void (TDialog::*)(), void (TDialog::*)(UINT, LPARAM), HCURSOR (TDialog::*)()>;

    UINT uMessage;
    WORD wNotifyCode;
    WORD wControlId;
    Handler handler;
};

template <class TDialog>
struct MessageMap {
    using Entry = MessageMapEntry<TDialog>;

    static constexpr Entry OnWmSysCommand(void (TDialog::*pfn)(UINT, LPARAM)) { return {WM_SYSCOMMAND, 0, 0, pfn}; }
    static constexpr Entry OnWmPaint(void (TDialog::*pfn)()) { return {WM_PAINT, 0, 0, pfn}; }
    static constexpr Entry OnWmQueryDragIcon(HCURSOR (TDialog::*pfn)()) { return {WM_QUERYDRAGICON, 0, 0, pfn}; }
    static constexpr Entry OnBnClicked(WORD wControlId, void (TDialog::*pfn)())
    {
        return {WM_COMMAND, BN_CLICKED, wControlId, pfn};
    }
};

// Calls the handler of the first row that matches; answers FALSE if none does.
template <class TDialog, std::size_t N>
BOOL RouteMessage(TDialog& dlg, const MessageMapEntry<TDialog> (&map)[N], UINT uMessage, WPARAM wParam,
                  LPARAM lParam, LRESULT* plResult)
{
    for (const MessageMapEntry<TDialog>& entry : map) {
        if (entry.uMessage != uMessage) {
            continue;
        }
        if (uMessage == WM_COMMAND && (HIWORD(wParam) != entry.wNotifyCode || LOWORD(wParam) != entry.wControlId)) {
            continue;
        }
        if (const auto* ppfnPlain = std::get_if<void (TDialog::*)()>(&entry.handler)) {
            (dlg.**ppfnPlain)();
        } else if (const auto* ppfnCommand = std::get_if<void (TDialog::*)(UINT, LPARAM)>(&entry.handler)) {
            (dlg.**ppfnCommand)(static_cast<UINT>(wParam), lParam);
        } else if (const auto* ppfnIcon = std::get_if<HCURSOR (TDialog::*)()>(&entry.handler)) {
            *plResult = reinterpret_cast<LRESULT>((dlg.**ppfnIcon)());
        }
        return TRUE;
    }
    return FALSE;
}
