#pragma once
// The analysis document class: no data of its own; every operation works on
// the global data model and the result globals. Users make one on the stack
// (or call the static operations directly). Result codes are small positive
// numbers that the main frame turns into messages.
#include "data/arrays.h"
#include "data/muster.h"
#include "platform/win_types.h"
#include "recognition/analyse_results.h"

// Preprocessing step codes: one byte each of a 32-bit code, applied from the
// most significant byte on. Any other byte value applies nothing.
constexpr BYTE PREP_CENTRE = 1;     // T
constexpr BYTE PREP_UNIT_LENGTH = 2;  // N
constexpr BYTE PREP_MIN_MAX = 4;    // S
constexpr BYTE PREP_AUTOSCALE = 8;  // A
constexpr BYTE PREP_LOGARITHM = 16;  // L

// Errors of the training-set preparation.
constexpr int PREP_ERR_NO_PATTERNS = 2;
constexpr int PREP_ERR_CENTRE = 60;
constexpr int PREP_ERR_MIN_MAX = 61;
constexpr int PREP_ERR_AUTOSCALE = 62;
constexpr int PREP_ERR_UNIT_LENGTH = 63;
constexpr int PREP_ERR_LOGARITHM = 64;

// Results of the discriminant analysis.
constexpr int LDA_ERR_LABELS = -1;        // rows of X differ from the labels
constexpr int LDA_ERR_COLUMNS = 9;        // fewer than 3 columns
constexpr int LDA_ERR_NOT_POSITIVE = 10;  // pooled covariance not positive definite
constexpr int LDA_ERR_JACOBI = 11;        // eigen iteration did not converge
constexpr int LDA_ERR_ROWS = 12;          // no more rows than classes

// Classifier method numbers (rows of g_pClassIndex).
constexpr int METHOD_EUKLID = 1;
constexpr int METHOD_KORRELATION = 2;
constexpr int METHOD_MAHALANOBIS = 3;
constexpr int METHOD_NEURONAL = 4;
constexpr int METHOD_DFA = 5;

// Statistics rows written by the last training-set preparation.
extern int g_nDataPrepState;
// Drops the prepared training sets kept for reuse (they are also checked
// against their inputs on every preparation).
void ForgetPreparedTrainingSets();
// Percentages of the variance explained by the shown components.
extern float g_fExplainedX, g_fExplainedY, g_fExplainedSum;
// Recompute only the class centres of the Mahalanobis classifier.
extern BYTE g_bRebuildClassMeans;
// Automatic recognition is on (the DFA step then writes its report text).
extern BYTE g_bAutoRecognition;
// The projections write their result files (.lda and the like).
extern BYTE g_bWriteResultFiles;

class CAnalyse : public CMuster, public CAnalyseResults {
 public:
  // --- Preprocessing --------------------------------------------------------
  // Builds g_pTrainingData from the raw patterns and applies the code's steps.
  // 0; 2 without patterns; 60..64 from the first failing step.
  static int PrepareTrainingSet(DWORD code);
  // Prepares one sample (0..g_nSamples) into g_pPreparedSample with the
  // statistics of the last PrepareTrainingSet of the same code. 0, or 2 when
  // the logarithm step fails.
  static int PrepareMeasurement(int sample, DWORD code);
  // True when one of the code's four step bytes is step.
  static bool HasStep(DWORD code, BYTE step);

  // --- Classifiers ----------------------------------------------------------
  // Classifies the prepared sample by the Mahalanobis distance to the class
  // centres. 0 (class in *classOut, 0 = none), or 1 when a class covariance
  // is singular.
  static int ClassifyMahalanobis(int sample, BYTE* classOut);

  // Discriminant analysis of X (rows with labels), projecting test the same
  // way and giving the class probabilities of the test rows in out (both may
  // be null). Codes LDA_ERR_*, 0 on success.
  static int Lda(CFloatMatrix* X, CIntVector* labels, CFloatMatrix* test, CFloatMatrix* out);
  // Class probabilities of one raw test row x under the transform G. The row
  // is reduced as the training rows were: dropColumn 0 closes it to unit sum
  // and leaves out its last element; dropColumn v >= 1 leaves out element v.
  // Returns a vector of its own (overwritten by the next call) or null when
  // the sizes do not fit, the F test has no degrees of freedom or a
  // probability cannot be computed.
  static CFloatVector* LdaSignificance(CFloatVector* x, CFloatMatrix* G, CFloatMatrix* means, CIntVector* counts,
                                       int df, int dropColumn = 0);

  // --- Classification of the measurement ------------------------------------
  // Applies every selected classifier to the samples of the measurement.
  static int Classify();
  // 1 when the net's class names agree with the pattern set's (or the net is
  // not combined with another classifier), else 0.
  static int CheckClassNames();

  // --- Projections and the analysis run -------------------------------------
  // Runs every projection and classifier g_MethodFlags selects; 0 or the
  // result code of the first step that failed.
  static int Analyse(int nSample);
  // Eigenvectors (columns, by descending eigenvalue) and eigenvalues of the
  // covariance or correlation matrix of the prepared training set. 0; -1 no
  // used sensor; 1 fewer than two patterns or no convergence.
  static int PcaEigen(CFloatMatrix& E, CFloatVector& lambda);
  // 0; -1 no used sensor; 3 the eigen step failed; sample preparation codes.
  static int Pca();
  // 0 (also without used sensors); 3 the eigen step failed.
  static int PcaLoadings();
  // PLS calibration of g_pPlsReference on the prepared training set. 0 or
  // -101 (the model is valid then); 1, 13, 14, -102 otherwise.
  static int Pls();
};

// The five training-set steps on g_pTrainingData rows 1..g_nPatterns and
// columns 1..g_nUsedSensors; 0 done, 1 failed.
int NormMeanCentre();
int NormVectorLength();
int NormMinMax();
int NormAutoscaleColumns();
int NormLogarithm();
