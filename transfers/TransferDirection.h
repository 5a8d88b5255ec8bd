#pragma once

// The item types that name the same role in a download and in an upload, so
// that code shared by both directions picks its types from one table.
enum class TransferDirection { Download, Upload };

struct TransferTypes {
    const char* mp_entry;
    const char* mp_status;
    const char* mp_socket;
    const char* mp_file;
    const char* mp_thread;
    const char* mp_position;
};

inline const TransferTypes& TypesOf(TransferDirection i_direction)
{
    static const TransferTypes download = {"download_entry", "download_entry_status", "download_socket",
                                           "download_file",  "download_thread",       "write_position"};
    static const TransferTypes upload = {"upload_entry", "upload_entry_status", "upload_socket",
                                         "upload_file",  "upload_thread",       "read_position"};
    return i_direction == TransferDirection::Download ? download : upload;
}
