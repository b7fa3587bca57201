#pragma once
// The Kohonen net classifier. A net trained elsewhere is read from a net file
// (".svq"); it brings its input channels, its own preprocessing with its
// statistics, its class names, the node weights and a class label per node.
// A sample gets the label of its best-matching node. The net lives in the
// globals below so that the classification, the frame and the net painter
// share it; the program never writes a net file.
#include <string>

#include "data/arrays.h"
#include "data/muster.h"
#include "platform/win_types.h"

constexpr UINT IDS_NET_TOO_MANY_INPUTS = 4194;  // the net has more inputs than channels
constexpr int kNetPrepCodes = 8;
constexpr std::size_t kNetTitleChars = 79;
constexpr std::size_t kNetClassNameChars = 22;
constexpr int kMaxNetNodes = 32767;  // the node count is a 16-bit value

extern int g_bNetLoaded;
extern std::string g_szNetTitle;  // first line of the file, at most 79 characters
extern int g_NetPrepCodes[kNetPrepCodes];
extern int g_nNetUsedInputs;
extern short g_nNetNodeCount;
extern short g_nNetWeightLength;
extern CDoubleMatrix* g_pNetWeights;  // [1..nodes] x [1..weight length]
extern CIntVector* g_pNetNodes;       // [1..nodes]: class label per node (<= 0: none)

class CNeuro : public CMuster {
 public:
  static int IsNetLoaded();
  // Allocates zeroed weights and labels for the map read last; marks the net loaded.
  static void AllocNet();
  static void FreeNet();
  // 0 loaded; -1 the file does not open (the current net stays); -2 the net
  // has more inputs than g_nChannels (message 4194; no net is loaded then).
  // A short or malformed file is read as far as it goes and counts as loaded.
  static int LoadNet(const char* path);
  // The same on the bytes of a net file (path only names it).
  static int LoadNetBytes(const char* path, const std::string& bytes);
  // 0 (class in *classOut, 0 = none); 1 without a net or with fewer than 4
  // nodes; 2 when the net's preprocessing fails.
  static int Classify(int sample, BYTE* classOut);
};
