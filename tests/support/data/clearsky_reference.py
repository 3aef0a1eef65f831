#!/usr/bin/env python3
"""Reference values for tests/analysis/ClearSkyTest.cpp, written straight from the
published formulas and independently of analysis/ClearSky.cpp:

- extraterrestrial irradiance: Spencer (1971), solar constant 1367 W/m2;
- air pressure of an altitude: p = 101325 (1 - 2.25577e-5 h)^5.25588 Pa;
- clear sky: Ineichen (2008), "A broadband simplified version of the Solis
  clear sky model", Solar Energy 82, eqs. for I0', tau_b, b, tau_g, g,
  tau_d, d; aod700 = 0.1, precipitable water w = 1 cm;
- plane of array: beam + Hay & Davies (1980) sky diffuse + isotropic ground
  reflection, albedo 0.2. The sun and the plane's normal are taken as vectors
  (east, north, up) here; the beam ratio's divisor cos z is kept at or above
  cos 89 degrees, as the monitor does.

Standard library only. Run: python3 tests/support/data/clearsky_reference.py
"""
import math

AOD700 = 0.1
WATER_CM = 1.0
ALBEDO = 0.2
P0 = 101325.0


def spencer_dni_extra(day_of_year):
    day_angle = 2 * math.pi * (day_of_year - 1) / 365
    e0 = (1.000110 + 0.034221 * math.cos(day_angle) + 0.001280 * math.sin(day_angle)
          + 0.000719 * math.cos(2 * day_angle) + 0.000077 * math.sin(2 * day_angle))
    return 1367.0 * e0


def pressure_pa(altitude_m):
    return P0 * (1 - 2.25577e-5 * altitude_m) ** 5.25588


def solis(elevation_deg, dni_extra, p, aod=AOD700, w=WATER_CM):
    """Returns (ghi, dni, dhi) for the sun's apparent elevation h."""
    if elevation_deg <= 0:
        return 0.0, 0.0, 0.0
    sin_h = math.sin(math.radians(elevation_deg))
    ln_w = math.log(w)
    ln_p = math.log(p / P0)

    # Enhanced extraterrestrial irradiance I0'.
    i0_mod = dni_extra * (0.12 * w ** 0.56 * aod ** 2 + 0.97 * w ** 0.032 * aod
                          + 1.08 * w ** 0.0051 + 0.071 * ln_p)

    def quadratic_in_ln_w(c0, c1, c2):
        return c0 + c1 * ln_w + c2 * ln_w ** 2

    tau_b = (quadratic_in_ln_w(1.82, 0.056, 0.0071) * aod
             + quadratic_in_ln_w(0.33, 0.045, 0.0096)
             + (0.0089 * w + 0.13) * ln_p)
    b = ((0.00925 * aod ** 2 + 0.0148 * aod - 0.0172) * ln_w
         + (-0.7565 * aod ** 2 + 0.5057 * aod + 0.4557))

    tau_g = (quadratic_in_ln_w(1.24, 0.047, 0.0061) * aod
             + quadratic_in_ln_w(0.27, 0.043, 0.0090)
             + (0.0079 * w + 0.1) * ln_p)
    g = -0.0147 * ln_w - 0.3079 * aod ** 2 + 0.2846 * aod + 0.3798

    if aod < 0.05:
        td = [0.0042 * w + 3.12, 0.092 * w - 8.86, -0.23 * w + 74.8, -3.11 * w + 79.4, 86 * w - 13800]
        tdp = -0.83 * (1 + aod) ** -17.2
    else:
        td = [0.0057 * w + 2.94, 0.0554 * w - 5.71, -0.134 * w + 15.5, 0.27 * w - 20.7, -0.21 * w + 11.6]
        tdp = -0.71 * (1 + aod) ** -15.0
    tau_d = sum(coefficient * aod ** n for n, coefficient in enumerate(td)) + tdp * ln_p
    d = -0.337 * aod ** 2 + 0.63 * aod + 0.116 + ln_p / (18 + 152 * aod)

    dni = i0_mod * math.exp(-tau_b / sin_h ** b)
    ghi = i0_mod * math.exp(-tau_g / sin_h ** g) * sin_h
    dhi = i0_mod * math.exp(-tau_d / sin_h ** d)
    return ghi, dni, dhi


def unit_vector(zenith_deg, azimuth_deg):
    """(east, north, up) of a direction given by zenith and azimuth from north."""
    z, a = math.radians(zenith_deg), math.radians(azimuth_deg)
    return (math.sin(z) * math.sin(a), math.sin(z) * math.cos(a), math.cos(z))


def plane_of_array(ghi, dni, dhi, zenith_deg, sun_azimuth_deg, tilt_deg, plane_azimuth_deg, dni_extra):
    if zenith_deg >= 90:
        return 0.0
    sun = unit_vector(zenith_deg, sun_azimuth_deg)
    normal = unit_vector(tilt_deg, plane_azimuth_deg)
    cos_aoi = max(0.0, sum(s * n for s, n in zip(sun, normal)))
    cos_z = max(sun[2], math.cos(math.radians(89)))
    anisotropy = dni / dni_extra
    sky_view = (1 + normal[2]) / 2
    beam = dni * cos_aoi
    sky = dhi * (anisotropy * cos_aoi / cos_z + (1 - anisotropy) * sky_view)
    ground = ghi * ALBEDO * (1 - sky_view)
    return beam + sky + ground


# zenith, sun azimuth, altitude m, day of year, tilt, plane azimuth
CASES = [
    (30.0, 180.0, 0.0, 172, 30.0, 180.0),
    (60.0, 120.0, 500.0, 80, 35.0, 180.0),
    (75.0, 250.0, 1500.0, 355, 20.0, 200.0),
    (45.0, 90.0, 250.0, 200, 90.0, 90.0),
    (85.0, 300.0, 0.0, 172, 30.0, 180.0),
    (20.0, 200.0, 3000.0, 1, 10.0, 160.0),
    (50.11162, 194.34024, 1830.14, 290, 30.0, 170.0),
    (10.0, 0.0, 100.0, 100, 0.0, 180.0),
    (88.5, 60.0, 400.0, 172, 60.0, 90.0),
    (89.5, 270.0, 0.0, 172, 80.0, 270.0),
]

if __name__ == "__main__":
    print("// zenith, sunAzimuth, altitude, dayOfYear, tilt, planeAzimuth, dniExtra, ghi, dni, dhi, poa")
    for zenith, sun_az, altitude, doy, tilt, plane_az in CASES:
        extra = spencer_dni_extra(doy)
        ghi, dni, dhi = solis(90.0 - zenith, extra, pressure_pa(altitude))
        poa = plane_of_array(ghi, dni, dhi, zenith, sun_az, tilt, plane_az, extra)
        print("{%s, %s, %s, %d, %s, %s, %.6f, %.6f, %.6f, %.6f, %.6f}," % (
            zenith, sun_az, altitude, doy, tilt, plane_az, extra, ghi, dni, dhi, poa))
