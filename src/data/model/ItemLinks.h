#pragma once
// Links of one item (cell or event) of a loaded file to other items, filled by the linked-samples
// and linked meta-data readers.
#include "data/model/PointRef.h"

#include <set>

struct ItemLinks
{
    // Items of the same file linked to this one, or sharing its label.
    std::set<PointRef> groupLinks;
    // Items of other files linked to this one, or the representative item of the paired label.
    std::set<PointRef> crossLinks;
};
