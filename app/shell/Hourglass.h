// TGeneral_RAII_HourGlass: shows the hour-glass cursor for the life of a
// local object. Guards nest: the cursor returns to the default only when
// the outermost guard ends.
//
//   void TFrmMain::ActCopyExecute(TObject*)
//   {
//       TGeneral_RAII_HourGlass hourGlass;
//       ...
//   }
#pragma once

class TGeneral_RAII_HourGlass {
public:
    TGeneral_RAII_HourGlass();
    ~TGeneral_RAII_HourGlass();
    TGeneral_RAII_HourGlass(const TGeneral_RAII_HourGlass&) = delete;
    TGeneral_RAII_HourGlass& operator=(const TGeneral_RAII_HourGlass&) = delete;
};
