#pragma once

// The icon of wish-list searches: on their menu entries and their events.
constexpr const char* kWishListIcon = ":/icons/wishlist_icon";
