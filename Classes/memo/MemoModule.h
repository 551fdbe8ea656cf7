#pragma once
// MemoModule: installs the memo library's screens into the frame and the openers (the binder and
// chat tabs, the memo and chat editors of the openers). The program calls install() once before
// the application delegate starts; the memo tests call it in their set-up.

struct MemoModule {
    static void install();
};
