#pragma once
// ChatRoomViewController: placeholder of the chat room list
// (a later issue replaces it with the real screen of this name).
// It shows its name, answers the hooks of the main window and records them.
//
// Main thread only.

#include "Classes/frame/TabScreenViewController.h"

class ChatRoomViewController : public TabScreenPlaceholder {
public:
    std::string className() const override { return "ChatRoomViewController"; }
};
