// The arithmetic of the weighted layout groups, the same along either axis: a group's size
// limits from its children's, and how a size is shared among the children. Weights and sizes
// are not validated, but every result is reached in a bounded number of steps and without a
// division by a weight sum that is not positive.
#pragma once

#include <vector>

#include "fPoint.h"

class fBaseGroup;

namespace fWeightedLayout {

// The axis the children are placed along: side by side, or one above the other.
enum class Axis { Horizontal, Vertical };

// One child seen along the axis: its weight and outer extents there.
struct Item {
    double weight;
    double minimum;
    double preferred;
    double maximum;
};

// Shares available among items along the axis. A weight of exactly 0 fixes an item at its
// preferred extent. The rest share what is left in proportion to their weights, each share
// trunc(weight × left / weights + 0.5): first, sweep after sweep, items whose share would pass
// their maximum are fixed there, then likewise those below their minimum, each fixed item
// leaving the others less to share; the remaining items then take their shares in order, the
// last ones cut so the total never passes what is left (a few pixels may stay free). A share
// is computed only while the remaining weights sum to more than 0 (otherwise it is 0), and each
// sweep fixes at least one item or ends its pass.
std::vector<double> distribute(const std::vector<Item>& items, double available);

// The group's content limits from its children, for a group laid out along axis with its
// spacing. Along the axis the children's extents add up with the spacing between them (a child
// of weight 0 there counts with its preferred extent); across it the largest child decides (with
// weight 0 across, its preferred extent). With equal, every child counts along the axis as the
// widest one, and each gap as the spacing + 1. (0, 0) without children.
fPoint minimumContent(const fBaseGroup& group, Axis axis, bool equal);
fPoint preferredContent(const fBaseGroup& group, Axis axis, bool equal);
fPoint maximumContent(const fBaseGroup& group, Axis axis, bool equal);

// Places the children of a group whose size was just set to size: along the axis as
// distribute shares the inner extent less the spacing; across it each child takes the inner
// extent (capped by its maximum; with weight 0 across, its preferred extent, not raised to its
// minimum) and is aligned by its alignment across (1 centre, 2 end, other values start). Each
// child is sized before it is moved, in list order.
void placeChildren(fBaseGroup& group, const fPoint& size, Axis axis);

} // namespace fWeightedLayout
