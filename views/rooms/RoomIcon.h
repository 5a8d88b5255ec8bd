#pragma once

// The icon of rooms: on their tabs, their events and their actions.
constexpr const char* kRoomIcon = ":/icons/room_icon";
