// Explorer's process always holds marshalled interfaces, so COM's RPC
// listener runs for its whole life. In a test process whose only marshalling
// is done by the entry-menu workers (Copy hands the entry's data object to
// OleSetClipboard), the listener is started and stopped again with every
// worker, and Wine's rpcrt4 now and then never returns from starting it
// (the worker hangs inside Copy, in RPCRT4_sync_with_server_thread). One
// interface marshalled from the suite's thread for the suite's whole run keeps
// the listener running, as in Explorer.
#pragma once

#include <windows.h>
#include <objbase.h>

class KeptRpcListener {
public:
    KeptRpcListener();
    ~KeptRpcListener();
    KeptRpcListener(const KeptRpcListener&) = delete;
    KeptRpcListener& operator=(const KeptRpcListener&) = delete;

    bool Listening() const { return stream != nullptr; }

private:
    bool initialised = false;
    IStream* stream = nullptr;
};
