window.BrelvinPlayer = window.BrelvinPlayer || {};
