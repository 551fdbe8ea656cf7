#pragma once
// MediaModule: installs the media library's screens into the frame and the openers (the album,
// memo, recorder, folder and upload-queue tabs, the recording player, net print and web links,
// and the frame's hooks that reach them). The program calls install() once before the
// application delegate starts; the media tests call it in their set-up.

struct MediaModule {
    static void install();
};
