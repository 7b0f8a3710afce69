#pragma once
// The partition tree a shape file carries beside its meshes.
//
// Each node holds the faces of the primary mesh that lie in one plane and face
// one way; the node's plane is the plane of its first face's first fan
// triangle (the readers take it from there). The node's first link leads to
// the faces on the side its faces face (the plane's positive side), its second
// link to the faces behind it. A face that crosses a node's plane is cut there
// into a piece on each side, so every face below a node lies wholly on its
// side of the node's plane: a query that finds a triangle on one side of a
// plane never needs the other side.
//
// Nodes are written depth first: a node, its back subtree, its front subtree.

#include "data/shape.h"
#include "tools/demo_data/shape_writer.h"

namespace quarrix::demo_data {

struct PartitionedShape {
    client::assets::Shape shape;  // the primary faces cut where the tree needs it; the linked mesh a copy
    ShapeFileLayout layout;       // the tree, and one small auxiliary record
};

// Builds the tree over the shape's primary mesh. Vertices are moved to the
// file's 16.16 grid first, so the shape is exactly what a reader will see; a
// face whose corners do not lie in one plane is replaced by its fan triangles.
PartitionedShape BuildPartitionTree(client::assets::Shape shape);

// The shape file of the shape with its partition tree.
Bytes EncodePartitionedShape(client::assets::Shape shape);

}  // namespace quarrix::demo_data
