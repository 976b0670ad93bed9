/*
 * Fills a 3x3 matrix as identity, with 1 on the diagonal, or as zero, and defines both shared
 * constants.
 */
#include "plugins/common/QMatrix.h"

namespace QUtils {

Matrix::Matrix(int init) {
    if (init != 0 && init != 1)
        return;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = (init == 1 && i == j) ? 1.0f : 0.0f;
}

const Matrix identityMatrix(1);
const Matrix zeroMatrix(0);

} // namespace QUtils
