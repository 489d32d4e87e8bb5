// The arithmetic of the weighted layout groups.
#include "fWeightedLayout.h"

#include <algorithm>
#include <cmath>

#include "fBaseGroup.h"

namespace fWeightedLayout {

namespace {

enum class Limit { Minimum, Preferred, Maximum };

// Alignments across the axis; other values align at the start.
constexpr int32 kAlignCentre = 1;
constexpr int32 kAlignEnd = 2;

double along(const fPoint& point, Axis axis) {
    return axis == Axis::Horizontal ? point.x : point.y;
}

double across(const fPoint& point, Axis axis) {
    return axis == Axis::Horizontal ? point.y : point.x;
}

// The point with the given extents along and across axis.
fPoint pointOf(double alongExtent, double acrossExtent, Axis axis) {
    return axis == Axis::Horizontal ? fPoint(alongExtent, acrossExtent)
                                    : fPoint(acrossExtent, alongExtent);
}

double weightAlong(const fObject& child, Axis axis) {
    return axis == Axis::Horizontal ? child.getHorizontalWeight() : child.getVerticalWeight();
}

double weightAcross(const fObject& child, Axis axis) {
    return axis == Axis::Horizontal ? child.getVerticalWeight() : child.getHorizontalWeight();
}

int32 alignmentAcross(const fObject& child, Axis axis) {
    return axis == Axis::Horizontal ? static_cast<int32>(child.getVerticalAlignment())
                                    : static_cast<int32>(child.getHorizontalAlignment());
}

// A child's limit, or its preferred size on an axis of weight 0.
fPoint limitOf(const fObject& child, Limit limit, Axis axis) {
    fPoint preferred = child.getPreferredSize();
    if (limit == Limit::Preferred)
        return preferred;
    fPoint bound = limit == Limit::Minimum ? child.getMinimumSize() : child.getMaximumSize();
    double alongExtent =
        weightAlong(child, axis) != 0 ? along(bound, axis) : along(preferred, axis);
    double acrossExtent =
        weightAcross(child, axis) != 0 ? across(bound, axis) : across(preferred, axis);
    return pointOf(alongExtent, acrossExtent, axis);
}

fPoint contentLimit(const fBaseGroup& group, Limit limit, Axis axis, bool equal) {
    unsigned long count = group.getObjectCount();
    if (count == 0)
        return fPoint::Origin;
    double sum = 0;
    double widest = -INFINITY;
    double tallest = -INFINITY;
    for (unsigned long index = 0; fObject* child = group.getObject(index); index++) {
        fPoint extent = limitOf(*child, limit, axis);
        sum += along(extent, axis);
        widest = std::max(widest, along(extent, axis));
        tallest = std::max(tallest, across(extent, axis));
    }
    double gaps = static_cast<double>(count - 1);
    double alongExtent = equal
                             ? static_cast<double>(count) * widest + gaps * (group.getSpacing() + 1)
                             : sum + gaps * group.getSpacing();
    return pointOf(alongExtent, tallest, axis);
}

// The share of one item, or 0 while the remaining weights do not sum to more than 0.
double shareOf(double weight, double left, double weights) {
    if (!(weights > 0))
        return 0;
    return std::trunc(weight * left / weights + 0.5);
}

// One clamping pass: sweeps until none fixes an item at its bound. Each sweep that changes
// anything fixes at least one more item, so n + 1 sweeps always end it.
void clampPass(const std::vector<Item>& items, Limit bound, std::vector<double>& extents,
               std::vector<bool>& decided, double& left, double& weights) {
    for (size_t sweep = 0; sweep <= items.size(); sweep++) {
        bool changed = false;
        for (size_t index = 0; index < items.size(); index++) {
            if (decided[index] || !(weights > 0))
                continue;
            const Item& item = items[index];
            double share = shareOf(item.weight, left, weights);
            double limit = bound == Limit::Maximum ? item.maximum : item.minimum;
            bool beyond = bound == Limit::Maximum ? share > limit : share < limit;
            if (!beyond)
                continue;
            left -= limit;
            weights -= item.weight;
            extents[index] = limit;
            decided[index] = true;
            changed = true;
        }
        if (!changed)
            return;
    }
}

} // namespace

std::vector<double> distribute(const std::vector<Item>& items, double available) {
    std::vector<double> extents(items.size(), 0);
    std::vector<bool> decided(items.size(), false);
    double left = available;

    // 1. Items of weight 0 take their preferred extent; the others' weights are summed.
    double weights = 0;
    for (size_t index = 0; index < items.size(); index++) {
        if (items[index].weight != 0) {
            weights += items[index].weight;
            continue;
        }
        extents[index] = items[index].preferred;
        decided[index] = true;
        left -= extents[index];
    }
    // 2. Items whose share would pass their maximum, then those below their minimum, are
    // fixed there.
    clampPass(items, Limit::Maximum, extents, decided, left, weights);
    clampPass(items, Limit::Minimum, extents, decided, left, weights);
    // 3. The rest take their shares in order, never more than what is left in all.
    double total = 0;
    for (size_t index = 0; index < items.size(); index++) {
        if (decided[index])
            continue;
        double share = shareOf(items[index].weight, left, weights);
        if (total + share > left)
            share = left - total;
        extents[index] = share;
        total += share;
    }
    return extents;
}

fPoint minimumContent(const fBaseGroup& group, Axis axis, bool equal) {
    return contentLimit(group, Limit::Minimum, axis, equal);
}

fPoint preferredContent(const fBaseGroup& group, Axis axis, bool equal) {
    return contentLimit(group, Limit::Preferred, axis, equal);
}

fPoint maximumContent(const fBaseGroup& group, Axis axis, bool equal) {
    return contentLimit(group, Limit::Maximum, axis, equal);
}

void placeChildren(fBaseGroup& group, const fPoint& size, Axis axis) {
    unsigned long count = group.getObjectCount();
    if (count == 0)
        return;
    fPoint border(group.getHorizontalBorder(), group.getVerticalBorder());
    fPoint inner = size - border * 2;
    double spacing = group.getSpacing();

    // Along the axis: the inner extent less the gaps, shared by weight.
    std::vector<Item> items;
    items.reserve(count);
    for (unsigned long index = 0; fObject* child = group.getObject(index); index++) {
        items.push_back({weightAlong(*child, axis), along(child->getMinimumSize(), axis),
                         along(child->getPreferredSize(), axis),
                         along(child->getMaximumSize(), axis)});
    }
    std::vector<double> extents =
        distribute(items, along(inner, axis) - static_cast<double>(count - 1) * spacing);

    // Across it, and in place: each child is sized, then moved.
    double height = across(inner, axis);
    double offsetAlong = 0;
    fPoint origin = group.getPosition() + border;
    for (unsigned long index = 0; fObject* child = group.getObject(index); index++) {
        double maximum = across(child->getMaximumSize(), axis);
        double extent = weightAcross(*child, axis) != 0 ? (height <= maximum ? height : maximum)
                                                        : across(child->getPreferredSize(), axis);
        double offsetAcross = 0;
        switch (alignmentAcross(*child, axis)) {
        case kAlignCentre:
            offsetAcross = (height - extent) / 2;
            break;
        case kAlignEnd:
            offsetAcross = height - extent;
            break;
        default:
            break;
        }
        child->setSize(pointOf(extents[index], extent, axis));
        child->setPosition(origin + pointOf(offsetAlong, offsetAcross, axis));
        offsetAlong += extents[index] + spacing;
    }
}

} // namespace fWeightedLayout
