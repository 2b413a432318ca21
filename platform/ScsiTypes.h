#pragma once

// Where a SCSI device sits: the host adapter (the Windows PortNumber), its
// channel (PathId), the target and the logical unit.
struct ScsiAddress
{
    int port = 0;
    int path = 0;
    int target = 0;
    int lun = 0;
};

// Direction of the data phase of one SCSI command. The values are those of the
// Windows pass-through block, so "1" keeps meaning "data from the device".
enum ScsiDirection
{
    ScsiDataOut = 0,
    ScsiDataIn = 1,
    ScsiDataNone = 2
};
