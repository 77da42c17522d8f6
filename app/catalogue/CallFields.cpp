/*
 * Finds a cursor's columns by name once and keeps pointers to them, and tells from the cursor's
 * state whether a row is open for writing. The object owns neither the cursor nor the fields, so
 * both must outlive it.
 */
#include "catalogue/CallFields.h"

// The names are matched as text at run time, so a column renamed in the table definition must be
// renamed here too.
TCallFields::TCallFields(memtable::TkbmMemTable& cursor)
    : DataSet(cursor),
      Key(cursor.FieldByName("Key")),
      FileName(cursor.FieldByName("FileName")),
      FullPath(cursor.FieldByName("FullPath")),
      Line(cursor.FieldByName("Line")),
      Direction(cursor.FieldByName("Direction")),
      Length(cursor.FieldByName("Length")),
      No(cursor.FieldByName("No")),
      TimeStamp(cursor.FieldByName("TimeStamp")),
      Number(cursor.FieldByName("Number")),
      CallerID(cursor.FieldByName("CallerID")),
      DTMF(cursor.FieldByName("DTMF")),
      CIDName(cursor.FieldByName("CIDName")),
      Notes(cursor.FieldByName("Notes")),
      NotesMLine(cursor.FieldByName("NotesMLine")),
      HeaderProcessed(cursor.FieldByName("HeaderProcessed")),
      NumberRaw(cursor.FieldByName("NumberRaw")),
      CallerIDRaw(cursor.FieldByName("CallerIDRaw")),
      DTMFRaw(cursor.FieldByName("DTMFRaw")),
      DTMFRawModified(cursor.FieldByName("DTMFRawModified")),
      FS_LastModified(cursor.FieldByName("FS_LastModified")),
      FS_Size(cursor.FieldByName("FS_Size")),
      LoggerModel(cursor.FieldByName("LoggerModel"))
{
}

bool TCallFields::Editing() const
{
    // Asked of the cursor at each call, so the answer follows a later post or cancel.
    return DataSet.State() == memtable::dsEdit || DataSet.State() == memtable::dsInsert;
}
