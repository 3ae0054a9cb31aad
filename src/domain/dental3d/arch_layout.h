#pragma once

// Where every tooth of a dentition stands in the world frame (millimetres;
// +x the patient's right, arches running from the midline at y = 0 toward −y,
// lower crowns pointing +z and upper ones −z, meeting near z = 0), and the
// hinge about which the lower jaw opens.

#include <Eigen/Core>
#include <array>
#include <vector>

namespace qiv::dental3d {

// One arch as half a superellipse: x reaches `halfWidth` at the distal end,
// `depth` behind the midline.
struct ArchForm {
  double halfWidth = 0;
  double depth = 0;
  double exponent = 0;
  static ArchForm of(bool primary, bool upper);
};

struct ArchPoint {
  Eigen::Vector3d position;
  Eigen::Vector3d mesial;   // unit tangent toward the midline
  Eigen::Vector3d outward;  // unit horizontal normal toward the lips and cheeks
};

// The right half of an arch sampled densely with its arc length.
class ArchCurve {
 public:
  static constexpr int kSamples = 513;
  explicit ArchCurve(const ArchForm& form);

  const ArchForm& form() const { return form_; }
  double totalLength() const { return s_[kSamples - 1]; }
  // The point at arc length s from the midline, on the left half when
  // mirrored; past the distal end the arch runs on straight.
  ArchPoint at(bool mirrored, double s) const;

 private:
  ArchForm form_;
  std::array<double, kSamples> x_{};
  std::array<double, kSamples> y_{};
  std::array<double, kSamples> s_{};
};

struct ToothPlacement {
  int tooth = 0;
  // Tooth-local (mesial, buccal, crown axis, origin) to world; mirrored
  // (negative determinant) for the upper left and lower right quadrants.
  Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();
  Eigen::Vector3d position = Eigen::Vector3d::Zero();  // centre of the cervical section
  Eigen::Vector3d mesial = Eigen::Vector3d::Zero();
  Eigen::Vector3d buccal = Eigen::Vector3d::Zero();
  Eigen::Vector3d axis = Eigen::Vector3d::Zero();
  double arcPosition = 0;  // of the tooth's centre from the midline, mm
};

// The 3D layout of the arches (the 2D chart's ArchLayout is another thing).
struct ArchLayout3D {
  // One arch: the right quadrant from its last tooth to the midline, then the
  // left quadrant from the midline out (18 … 11, 21 … 28).
  static std::vector<ToothPlacement> arch(bool primary, bool upper);
  static ToothPlacement place(int tooth, const ArchCurve& curve, bool mirrored);
  static Eigen::Vector3d hinge(bool primary);
  // Opens the lower jaw about the hinge: a positive angle swings its front down.
  static Eigen::Matrix4d jawTransform(bool primary, double degrees);
};

}  // namespace qiv::dental3d
