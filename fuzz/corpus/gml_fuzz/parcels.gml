<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs/2.0" xmlns:gml="http://www.opengis.net/gml/3.2"
    xmlns:app="urn:example:parcels">
  <wfs:boundedBy>
    <gml:Envelope srsName="urn:ogc:def:crs:EPSG::4326">
      <gml:lowerCorner>46.90 7.40</gml:lowerCorner>
      <gml:upperCorner>46.96 7.48</gml:upperCorner>
    </gml:Envelope>
  </wfs:boundedBy>
  <wfs:member>
    <app:parcel gml:id="p1">
      <app:name>Lakeside</app:name>
      <app:shape>
        <gml:Polygon srsName="urn:ogc:def:crs:EPSG::4326">
          <gml:exterior><gml:LinearRing><gml:posList>
            46.90 7.40 46.90 7.45 46.94 7.45 46.94 7.40 46.90 7.40
          </gml:posList></gml:LinearRing></gml:exterior>
          <gml:interior><gml:LinearRing><gml:posList>
            46.91 7.41 46.93 7.41 46.93 7.43 46.91 7.41
          </gml:posList></gml:LinearRing></gml:interior>
        </gml:Polygon>
      </app:shape>
    </app:parcel>
  </wfs:member>
  <wfs:member>
    <app:road gml:id="r1">
      <app:shape>
        <gml:LineString srsName="http://www.opengis.net/def/crs/OGC/1.3/CRS84" srsDimension="3">
          <gml:posList>7.46 46.90 540 7.47 46.93 560 7.48 46.96 575</gml:posList>
        </gml:LineString>
      </app:shape>
    </app:road>
  </wfs:member>
  <wfs:member>
    <app:well gml:id="w1">
      <app:shape><gml:Point srsName="EPSG:4326"><gml:pos>46.95 7.42</gml:pos></gml:Point></app:shape>
    </app:well>
  </wfs:member>
</wfs:FeatureCollection>
