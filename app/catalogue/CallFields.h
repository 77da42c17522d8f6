// The fields of a call-table cursor that the search writes, looked up once
// per cursor rather than once per row.
#pragma once

#include "packs/memtable/kbmMemTable.h"

struct TCallFields {
    // Raises EDatabaseError when the cursor lacks one of them.
    explicit TCallFields(memtable::TkbmMemTable& cursor);

    memtable::TkbmMemTable& DataSet;
    memtable::TField *Key, *FileName, *FullPath, *Line, *Direction, *Length, *No, *TimeStamp, *Number,
        *CallerID, *DTMF, *CIDName, *Notes, *NotesMLine, *HeaderProcessed, *NumberRaw, *CallerIDRaw, *DTMFRaw,
        *DTMFRawModified, *FS_LastModified, *FS_Size, *LoggerModel;

    // The row is being appended or edited.
    bool Editing() const;
};
