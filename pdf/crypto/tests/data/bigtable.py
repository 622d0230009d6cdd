# Writes a table of big-integer cases with Python's integers as the answers, one per line:
# op, operands and results in hexadecimal. Random operands up to 8,192 bits, plus divisions
# that need the add-back step of Knuth's Algorithm D (found by running its quotient estimate
# here on candidates built from extreme limbs). Deterministic: fixed seed.
import random
import sys

rnd = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 47)
B = 1 << 32
EXTREME = [0, 1, 2, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF]


def h(v):
    return format(v, "X")


def limbs(v):
    r = []
    while v:
        r.append(v & (B - 1))
        v >>= 32
    return r


def needs_add_back(a, b):
    """Runs Algorithm D's quotient estimate on a / b; true when some step adds back."""
    v = limbs(b)
    n = len(v)
    if n < 2 or a < b:
        return False
    s = 32 - v[-1].bit_length()
    v = limbs(b << s)
    u = limbs(a << s)
    m = len(limbs(a)) - n
    u += [0] * (m + n + 1 - len(u))
    for j in range(m, -1, -1):
        num = u[j + n] * B + u[j + n - 1]
        qhat, rhat = divmod(num, v[n - 1])
        while qhat >= B or qhat * v[n - 2] > rhat * B + u[j + n - 2]:
            qhat -= 1
            rhat += v[n - 1]
            if rhat >= B:
                break
        cur = sum(x << (32 * i) for i, x in enumerate(u[j:j + n + 1]))
        prod = qhat * (b << s)
        if prod > cur:
            return True
        cur -= prod
        for i in range(n + 1):
            u[j + i] = (cur >> (32 * i)) & (B - 1)
    return False


def rand_bits(maxbits):
    return rnd.getrandbits(rnd.randint(1, maxbits))


out = []
sizes = [32, 64, 96, 512, 1024, 2048, 4096, 8192]
for bits in sizes:
    for _ in range(4):
        a, b = rnd.getrandbits(bits), rand_bits(bits) or 1
        out.append(("add", a, b, a + b))
        hi, lo = max(a, b), min(a, b)
        out.append(("sub", hi, lo, hi - lo))
        out.append(("mul", a, b, a * b))
        q, r = divmod(a * rnd.getrandbits(bits) + rnd.getrandbits(bits), b)
        out.append(("divmod", a * b + r, b, (a * b + r) // b, (a * b + r) % b))
        out.append(("gcd", a, b, __import__("math").gcd(a, b)))
        # A shared factor, so that gcd is not almost always 1.
        f = rand_bits(bits // 2) or 3
        out.append(("gcd", a * f, b * f, __import__("math").gcd(a * f, b * f)))
        m = rnd.getrandbits(bits) | 1 | (1 << (bits - 1))
        x = rnd.getrandbits(bits) % m
        if __import__("math").gcd(x, m) == 1:
            out.append(("modinv", x, m, pow(x, -1, m)))
# ModPow: full-length exponents up to 2,048 bits, short ones on bigger moduli; odd moduli
# (RSA, curves) and even ones take different paths.
for bits in [32, 64, 256, 1024, 2048]:
    for odd in (True, False):
        m = rnd.getrandbits(bits) | (1 << (bits - 1))
        m = m | 1 if odd else m & ~1
        x, e = rnd.getrandbits(bits + 40), rnd.getrandbits(bits) | (1 << (bits - 1))
        out.append(("modpow", x, e, m, pow(x, e, m)))
for bits in [4096, 8192]:
    m = rnd.getrandbits(bits) | (1 << (bits - 1)) | 1
    x, e = rnd.getrandbits(bits), rnd.getrandbits(64)
    out.append(("modpow", x, e, m, pow(x, e, m)))
# Divisions through the add-back step.
found = 0
while found < 12:
    n = rnd.randint(2, 5)
    b = sum(rnd.choice(EXTREME + [rnd.getrandbits(32)]) << (32 * i) for i in range(n))
    a = sum(rnd.choice(EXTREME + [rnd.getrandbits(32)]) << (32 * i) for i in range(n + rnd.randint(0, 4)))
    if b >> (32 * (n - 1)) and needs_add_back(a, b):
        out.append(("divmod", a, b, a // b, a % b))
        found += 1
for row in out:
    print(row[0], *map(h, row[1:]))
