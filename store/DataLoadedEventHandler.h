#pragma once

// A component that needs the loaded store. DataLoaded() comes once the load
// is over; NoData() follows it when there was no snapshot to load.
class DataLoadedEventHandler {
public:
    virtual void DataLoaded() {}
    virtual void NoData() {}

protected:
    ~DataLoadedEventHandler() = default;
};
