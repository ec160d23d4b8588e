// flash.geom's Vector3D and Matrix3D, AccessibilityProperties and
// ObjectEncoding: results worked out by hand from the geometry.
import flash.geom.Matrix3D;
import flash.geom.Vector3D;

class Geometry3D {
	// Six decimals, so rounding noise does not decide a check.
	static function r(x:Float):Float {
		var v = Math.round(x * 1e6) / 1e6;
		return v == 0 ? 0 : v;
	}

	static function xyz(v:Vector3D):Array<Float> return [r(v.x), r(v.y), r(v.z)];

	static function raw(m:Matrix3D):Array<Float> return [for (x in m.rawData) r(x)];

	static function mapped(build:Matrix3D->Void, p:Vector3D):Array<Float> {
		var m = new Matrix3D();
		build(m);
		return xyz(m.transformVector(p));
	}

	static function main() {
		var v = new Vector3D(1, 2, 3, 4);
		Check.same("a vector's fields, squared length and text", [v.x, v.y, v.z, v.w, v.lengthSquared, Std.string(v)], "[1,2,3,4,14,Vector3D(1, 2, 3)]");
		var u = new Vector3D(4, 5, 6);
		Check.same("add, subtract, dot and cross products",
			[xyz(v.add(u)), xyz(v.subtract(u)), [v.dotProduct(u)], xyz(Vector3D.X_AXIS.crossProduct(Vector3D.Y_AXIS)), xyz(v.crossProduct(u))],
			"[[5,7,9],[-3,-3,-3],[32],[0,0,1],[-3,6,-3]]");
		var n = new Vector3D(3, 4, 0, 7);
		Check.same("normalize returns the old length and keeps w", [n.normalize(), r(n.x), r(n.y), n.w, r(n.length)], "[5,0.6,0.8,7,1]");
		var w = new Vector3D(1, 2, 3, 2);
		w.scaleBy(2);
		w.incrementBy(new Vector3D(1, 1, 1));
		w.decrementBy(new Vector3D(0, 0, 2));
		w.negate();
		Check.same("scale, increment, decrement and negate in place, w untouched", [w.x, w.y, w.z, w.w], "[-3,-5,-5,2]");
		var p = new Vector3D(2, 4, 6, 2);
		p.project();
		Check.same("project divides by w", xyz(p), "[1,2,3]");
		Check.same("equals and nearEquals, with and without w",
			[new Vector3D(1, 1, 1, 5).equals(new Vector3D(1, 1, 1, 6)), new Vector3D(1, 1, 1, 5).equals(new Vector3D(1, 1, 1, 6), true),
				new Vector3D(1, 1, 1).equals(new Vector3D(1.001, 1, 1)), new Vector3D(1, 1, 1).nearEquals(new Vector3D(1.001, 1, 1), 0.01),
				new Vector3D(1, 1, 1).nearEquals(new Vector3D(1.1, 1, 1), 0.01)],
			"[true,false,false,true,false]");
		Check.same("angle and distance between", [r(Vector3D.angleBetween(Vector3D.X_AXIS, Vector3D.Y_AXIS)), Vector3D.distance(v, new Vector3D(4, 6, 3))],
			[r(Math.PI / 2), 5]);
		var c = v.clone();
		c.x = 9;
		Check.same("a clone is a copy", [v.x, c.x, c.w], "[1,9,4]");

		var z = Vector3D.Z_AXIS, one = new Vector3D(1, 1, 1);
		var cases:Array<{name:String, build:Matrix3D->Void, point:Vector3D, want:String}> = [
			{name: "a rotation by 90 about z maps x to y", build: m -> m.appendRotation(90, z), point: Vector3D.X_AXIS, want: "[0,1,0]"},
			{name: "a rotation by 90 about x maps y to z", build: m -> m.appendRotation(90, Vector3D.X_AXIS), point: Vector3D.Y_AXIS, want: "[0,0,1]"},
			{name: "a rotation by 90 about y maps z to x", build: m -> m.appendRotation(90, Vector3D.Y_AXIS), point: z, want: "[1,0,0]"},
			{name: "a rotation about a pivot", build: m -> m.appendRotation(90, z, new Vector3D(1, 0, 0)), point: new Vector3D(2, 0, 0), want: "[1,1,0]"},
			{name: "append scales first, then moves", build: m -> { m.appendScale(2, 2, 2); m.appendTranslation(1, 2, 3); }, point: one, want: "[3,4,5]"},
			{name: "append moves first, then scales", build: m -> { m.appendTranslation(1, 2, 3); m.appendScale(2, 2, 2); }, point: one, want: "[4,6,8]"},
			{name: "prepend applies before what is there", build: m -> { m.appendTranslation(1, 2, 3); m.prependScale(2, 2, 2); }, point: one, want: "[3,4,5]"},
			{name: "prepended translation is turned by the rotation", build: m -> { m.appendRotation(90, z); m.prependTranslation(1, 0, 0); }, point: new Vector3D(), want: "[0,1,0]"},
			{name: "prepended rotation", build: m -> { m.appendTranslation(0, 0, 5); m.prependRotation(90, z); }, point: Vector3D.X_AXIS, want: "[0,1,5]"},
			{name: "append of another matrix", build: m -> { var t = new Matrix3D(); t.appendTranslation(7, 0, 0); m.appendScale(3, 1, 1); m.append(t); }, point: one, want: "[10,1,1]"},
			{name: "prepend of another matrix", build: m -> { var t = new Matrix3D(); t.appendTranslation(7, 0, 0); m.appendScale(3, 1, 1); m.prepend(t); }, point: one, want: "[24,1,1]"},
		];
		for (t in cases) Check.same(t.name, mapped(t.build, t.point), t.want);

		var moved = new Matrix3D();
		moved.appendTranslation(5, 6, 7);
		Check.same("rawData is in column order, the translation last", raw(moved), "[1,0,0,0,0,1,0,0,0,0,1,0,5,6,7,1]");
		Check.same("position and the direction-only transform", [xyz(moved.position), xyz(moved.deltaTransformVector(one)), xyz(moved.transformVector(one))], "[[5,6,7],[1,1,1],[6,7,8]]");
		var numbers = new flash.Vector<Float>();
		for (i in 0...16) numbers.push(i + 1);
		Check.same("a matrix made from 16 numbers reads them back", raw(new Matrix3D(numbers)), Std.string([for (i in 0...16) i + 1]));

		var m = new Matrix3D();
		m.appendScale(2, 3, 4);
		m.appendRotation(30, new Vector3D(1, 1, 0));
		m.appendTranslation(5, -1, 2);
		Check.same("the determinant is the scales' product", r(m.determinant), 24);
		var inverse = m.clone();
		Check.same("invert succeeds", inverse.invert(), true);
		inverse.append(m);
		Check.same("the inverse after the matrix is the identity", raw(inverse), "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]");
		var flat = new Matrix3D();
		flat.appendScale(0, 1, 1);
		Check.same("a singular matrix does not invert and stays as it was", [flat.invert(), raw(flat)[0], raw(flat)[5]], "[false,0,1]");

		var parts = new flash.Vector<Vector3D>();
		parts.push(new Vector3D(1, 2, 3));
		parts.push(new Vector3D(0, 0, Math.PI / 2));
		parts.push(new Vector3D(2, 1, 1));
		var built = new Matrix3D();
		Check.same("recompose scales, rotates, then moves", [built.recompose(parts), xyz(built.transformVector(Vector3D.X_AXIS))], "[true,[1,4,3]]");
		parts[1] = new Vector3D(0.1, -0.2, 0.3);
		parts[2] = new Vector3D(2, 3, 0.5);
		built.recompose(parts);
		var back = built.decompose();
		var turned = new Matrix3D();
		turned.appendScale(2, 3, 4);
		turned.appendRotation(90, z);
		turned.appendTranslation(1, 2, 3);
		var turnedParts = turned.decompose();
		Check.same("decompose of a scaled, turned and moved matrix", [xyz(turnedParts[0]), xyz(turnedParts[1]), xyz(turnedParts[2])],
			[[1, 2, 3], [0, 0, r(Math.PI / 2)], [2, 3, 4]]);
		Check.same("decompose gives back translation, rotation and scale", [xyz(back[0]), xyz(back[1]), xyz(back[2])], "[[1,2,3],[0.1,-0.2,0.3],[2,3,0.5]]");

		var view = new flash.geom.PerspectiveProjection();
		var info = flash.Lib.current.loaderInfo;
		var center = view.projectionCenter;
		Check.same("a projection looks at the stage's centre with 55 degrees", [view.fieldOfView, center.x, center.y], [55, info.width / 2, info.height / 2]);
		view.fieldOfView = 90;
		var at90 = r(view.focalLength);
		view.focalLength = info.width / 2 / Math.sqrt(3);
		Check.same("focal length and field of view follow each other", [at90, r(view.fieldOfView)], [info.width / 2, 120]);
		view.focalLength = 200;
		var seen = view.toMatrix3D().transformVector(new Vector3D(100, 50, 200));
		seen.project();
		Check.same("a point at the focal length projects to where it is", xyz(seen), "[100,50,1]");

		var a = new flash.accessibility.AccessibilityProperties();
		var defaults = [a.name, a.description, a.shortcut, Std.string(a.silent), Std.string(a.forceSimple), Std.string(a.noAutoLabeling)].join("|");
		a.name = "Play";
		a.silent = true;
		Check.same("accessibility properties start empty and keep what is set", [defaults, a.name, Std.string(a.silent)], "[|||false|false|false,Play,true]");
		Check.same("object encodings", [flash.net.ObjectEncoding.AMF0, flash.net.ObjectEncoding.AMF3, flash.net.ObjectEncoding.DEFAULT], "[0,3,3]");
		Check.same("the classes resolve by name",
			[for (name in ["flash.geom.Vector3D", "flash.geom.Matrix3D", "flash.accessibility.AccessibilityProperties", "flash.net.ObjectEncoding"]) Type.resolveClass(name) != null],
			"[true,true,true,true]");
	}
}
