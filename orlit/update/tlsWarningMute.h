// Mutes Qt's TLS warning lines ("qt.network.ssl" at warning level) for as long as one object of it lives,
// without touching the host's own logging rules: a category filter is installed that first asks the filter
// that was in place (the host's, or Qt's, which applies the host's rules) and then turns those warnings
// off; the last object to go puts the earlier filter back.
//
// Threads: construct and destroy on any thread; Qt calls the filter, under its own lock, from any thread.
// Should the host install a filter of its own after this one and keep it when the last object goes, this
// filter stays in Qt's chain as a plain pass-through to the earlier one.
#pragma once

class CTlsWarningMute {
public:
    CTlsWarningMute();
    ~CTlsWarningMute();
    CTlsWarningMute(const CTlsWarningMute&) = delete;
    CTlsWarningMute& operator=(const CTlsWarningMute&) = delete;
};
