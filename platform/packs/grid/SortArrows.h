// The images a grid's titles show for the sort order, drawn to fit the
// image list they go into.
#pragma once

namespace vcl {
class TImageList;
}

namespace grid {

// Appends two images: an arrow pointing up (ascending order), then one
// pointing down (descending order). On an empty list they are images 0
// and 1, as title-image handlers count them.
void AddSortArrowImages(vcl::TImageList& images);

} // namespace grid
