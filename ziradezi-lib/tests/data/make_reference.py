#!/usr/bin/python3
"""Writes reference_data.h: fixed inputs and expected PLS results for the
Ziradezi tests. Run once with the system Python (numpy, scikit-learn):

    /usr/bin/python3 make_reference.py > reference_data.h

The reference is a direct NIPALS PLS2 in numpy (Geladi & Kowalski: rescaled
scores and weights, start column with the largest sum of squares, change of
the score below 1e-10, at most 50 rounds), written from the textbook formulas
on whole matrices. For every case whose data are of full rank, its
predictions are checked here against scikit-learn's PLSRegression (NIPALS, no
scaling) on the same centred data; the script fails when they differ by more
than 1e-10 relative. The leave-one-out PRESS has no scikit-learn counterpart
(scikit-learn would centre every reduced set again), so it comes from the
numpy NIPALS alone.
"""

import sys
import warnings

import numpy as np
from sklearn.cross_decomposition import PLSRegression

ZERO_TOL = 1e-10


def nipals_factor(X, Y, xtol, ytol):
    """One factor; None when X or Y is exhausted. Returns (w, p, q, b, rounds)."""
    m = Y.shape[1]
    if m < 2:
        u = Y[:, 0].copy()
    else:
        ss = (Y ** 2).sum(axis=0)
        j = int(np.argmax(ss)) if ss.max() > 0 else 0
        u = Y[:, j].copy()
    t_old = X[:, 0].copy()
    change = 1.0
    r = 1
    while change > 1e-10:
        w = X.T @ u
        if np.linalg.norm(w) <= xtol * np.linalg.norm(u):
            return None
        w = w / np.linalg.norm(w)
        t = X @ w
        qr = Y.T @ t
        if np.linalg.norm(qr) <= ytol * np.linalg.norm(t):
            return None
        if m == 1:
            q = np.array([1.0])
            break
        q = qr / np.linalg.norm(qr)
        u = Y @ q
        change = np.linalg.norm(t_old - t)
        t_old = t
        before = r
        r += 1
        if before >= 50:
            break
    p = X.T @ t / (t @ t)
    norm = np.linalg.norm(p)
    p = p / norm
    w = w * norm
    t = t * norm
    b = (u @ t) / (t @ t)
    return w, p, q, b, r


def pls(X, Y, factors):
    """Model (W, P, Q, B), explained (2 x A) and the round counts."""
    X = X.copy()
    Y = Y.copy()
    n, k = X.shape
    m = Y.shape[1]
    xtol = ZERO_TOL * np.linalg.norm(X)
    ytol = ZERO_TOL * np.linalg.norm(Y)
    ssx, ssy = (X ** 2).sum(), (Y ** 2).sum()
    W, P = np.zeros((factors, k)), np.zeros((factors, k))
    Q, B = np.zeros((factors, m)), np.zeros(factors)
    expl = np.zeros((2, factors))
    rounds = []
    for a in range(factors):
        f = nipals_factor(X, Y, xtol, ytol)
        if f is None:
            break
        w, p, q, b, r = f
        rounds.append(r)
        t = X @ w
        X = X - np.outer(t, p)
        Y = Y - np.outer(b * t, q)
        W[a], P[a], Q[a], B[a] = w, p, q, b
        expl[0, a] = 100.0 * (X ** 2).sum() / ssx
        expl[1, a] = 100.0 * (Y ** 2).sum() / ssy
    # Percent of the original sum of squares removed by each factor.
    used = len(rounds)
    prev = np.array([100.0, 100.0])
    for a in range(used):
        cur = expl[:, a].copy()
        expl[:, a] = prev - cur
        prev = cur
    return (W, P, Q, B), expl, rounds


def predict(model, X, factors):
    W, P, Q, B = model
    X = X.copy()
    Yhat = np.zeros((X.shape[0], Q.shape[1]))
    for a in range(factors):
        t = X @ W[a]
        Yhat += np.outer(t, Q[a] * B[a])
        X -= np.outer(t, P[a])
    return Yhat


def loo_press(X, Y):
    n, k = X.shape
    m = Y.shape[1]
    press, predss = np.zeros((k, m)), np.zeros((k, m))
    for i in range(n):
        keep = [r for r in range(n) if r != i]
        model, _, _ = pls(X[keep], Y[keep], k)
        for j in range(1, k + 1):
            yhat = predict(model, X[i:i + 1], j)[0]
            press[j - 1] += (yhat - Y[i]) ** 2
            predss[j - 1] += yhat ** 2
    return press, predss


def check_against_sklearn(name, X, Y, Xnew, model, factors):
    for a in range(1, factors + 1):
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            sk = PLSRegression(n_components=a, scale=False, max_iter=100000, tol=1e-30)
            sk.fit(X, Y)
        for data in (X, Xnew):
            ours = predict(model, data, a)
            theirs = sk.predict(data).reshape(ours.shape)
            err = np.abs(ours - theirs).max() / np.abs(theirs).max()
            if err > 1e-10:
                sys.exit(f"{name}: {a} factors differ from scikit-learn by {err:.3g}")


def centred(M):
    return M - M.mean(axis=0)


def emit(name, M):
    flat = ", ".join(f"{v:.17g}" for v in np.asarray(M).ravel())
    rows, cols = np.asarray(M).reshape(np.asarray(M).shape[0], -1).shape
    print(f"inline const RefMatrix {name}{{{rows}, {cols}, {{{flat}}}}};")


def case(name, X, Y, Xnew, factors, full_rank):
    model, expl, rounds = pls(X, Y, factors)
    if any(r >= 50 for r in rounds):
        sys.exit(f"{name}: a factor did not converge ({rounds})")
    # Where X is of lower rank than the factor count, the factors beyond the
    # rank are empty; scikit-learn is compared for the fitted ones.
    check_against_sklearn(name, X, Y, Xnew, model, factors if full_rank else len(rounds))
    print(f"// {name}: rounds per factor {rounds}")
    print(f"namespace {name} {{")
    emit("X", X)
    emit("Y", Y)
    emit("Xnew", Xnew)
    print(f"inline constexpr int kFactors = {factors};")
    print(f"inline constexpr int kFactorsFitted = {len(rounds)};")
    for a in range(1, factors + 1):
        emit(f"Yhat{a}", predict(model, X, a))
        emit(f"YhatNew{a}", predict(model, Xnew, a))
    emit("Explained", expl)
    press, predss = loo_press(X, Y)
    emit("Press", press)
    emit("PredSS", predss)
    print("}")
    print()


def main():
    rng = np.random.default_rng(20240611)
    print("// Generated by make_reference.py; do not edit.")
    print("#pragma once")
    print("#include <vector>")
    print("struct RefMatrix { int rows; int cols; std::vector<double> v; };")
    print()

    # PLS2: 14 patterns, 5 channels, 3 responses linear in X plus noise.
    scales = np.array([3.0, 2.0, 1.2, 0.7, 0.3])
    raw = rng.normal(size=(18, 5)) * scales
    B = rng.normal(size=(5, 3))
    rawY = raw @ B + 0.05 * rng.normal(size=(18, 3))
    mx, my = raw[:14].mean(axis=0), rawY[:14].mean(axis=0)
    case("pls2", raw[:14] - mx, rawY[:14] - my, raw[14:] - mx, 5, True)

    # PLS1: 10 patterns, 4 channels, one response.
    raw = rng.normal(size=(13, 4)) * np.array([2.0, 1.0, 0.5, 0.25])
    rawY = raw @ np.array([[1.0], [-2.0], [0.5], [3.0]]) + 0.1 * rng.normal(size=(13, 1))
    mx, my = raw[:10].mean(axis=0), rawY[:10].mean(axis=0)
    case("pls1", raw[:10] - mx, rawY[:10] - my, raw[10:] - mx, 4, True)

    # More channels than patterns: 6 centred patterns of 8 channels have rank
    # 5, so factors 6..8 are empty; every left-out fit (5 rows) has at most 5.
    raw = rng.normal(size=(8, 8)) * np.linspace(3.0, 0.5, 8)
    rawY = raw @ rng.normal(size=(8, 2)) + 0.05 * rng.normal(size=(8, 2))
    mx, my = raw[:6].mean(axis=0), rawY[:6].mean(axis=0)
    case("wide", raw[:6] - mx, rawY[:6] - my, raw[6:] - mx, 8, False)


if __name__ == "__main__":
    main()
