#pragma once

// The transfer settings: their defaults, written before the load, and the
// floors that the loaded values are raised to once per start.
namespace TransferSettings {

// "download_folder", the order counter and the speed limits only while they
// have no value; the others always, so that the load decides.
void WriteDefaults();
// A stored number below its floor, or not a number at all, becomes the floor.
void ApplyFloors();

} // namespace TransferSettings
