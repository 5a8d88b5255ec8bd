#pragma once

class InputStream;
class OutputStream;

// A record that fills itself from a byte stream; false when the stream runs
// short or holds something the record refuses.
class StreamReadable {
public:
    virtual ~StreamReadable() = default;
    virtual bool Read(InputStream& io_stream) = 0;
};

// A record that appends itself to a byte stream; false at the first refused write.
class StreamWritable {
public:
    virtual ~StreamWritable() = default;
    virtual bool Write(OutputStream& io_stream) const = 0;
};

// Base of every record that reads and writes itself on the byte streams.
class Persistent : public StreamReadable, public StreamWritable {
};
